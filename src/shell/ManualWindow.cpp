/*
 * Shows an HTML manual in a top-level window, with Back, Forward, Contents and "Open in browser"
 * buttons above a QTextBrowser. The constructor wires the buttons to the browser's navigation
 * slots and the browser's history signals back to the buttons' enabled state. showManual loads a
 * start page only when it differs from the one already loaded. findManual tries a fixed list of
 * paths and returns the first file that exists.
 */
#include "shell/ManualWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A text-only tool button whose accessible name is its visible text.
QToolButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}
} // namespace

// The Qt::Window flag makes this a separate top-level window even though it has a parent.
ManualWindow::ManualWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ManualWindow"));
    setWindowTitle(QStringLiteral("TOLVAN16 Designer manual"));
    resize(900, 720);

    m_back = button(QStringLiteral("Back"), this);
    m_forward = button(QStringLiteral("Forward"), this);
    QToolButton* home = button(QStringLiteral("Contents"), this);
    QToolButton* external = button(QStringLiteral("Open in browser"), this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("ManualText"));
    m_browser->setAccessibleName(QStringLiteral("Manual"));
    // Links within the manual stay here; a link to the web goes to the system's browser.
    m_browser->setOpenExternalLinks(true);
    // Both start disabled because the history is empty; backwardAvailable and forwardAvailable
    // switch them on and off after that.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(home);
    bar->addStretch(1);
    bar->addWidget(external);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    // home() returns to the first page loaded with setSource, which is the manual's index.
    connect(home, &QToolButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(external, &QToolButton::clicked, this, [this] {
        // When no page has loaded yet, the index file is opened instead.
        const QUrl page = m_browser->source().isValid() ? m_browser->source() : QUrl::fromLocalFile(m_index);
        QDesktopServices::openUrl(page);
    });
}

void ManualWindow::showManual(const QString& indexFile)
{
    // Asking for the same file again keeps the page and history the operator left. A different
    // file clears the history, so Back cannot lead into the previous manual.
    if (m_index != indexFile) {
        m_index = indexFile;
        m_browser->clearHistory();
        m_browser->setSource(QUrl::fromLocalFile(indexFile));
    }
    show();
    raise();
    activateWindow();
}

QString ManualWindow::findManual()
{
    // Relative to the executable, so /usr/bin resolves to
    // /usr/share/tolvan16-designer/manual/index.html. canonicalFilePath removes the "..".
    QStringList candidates{QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../share/tolvan16-designer/manual/index.html"))};
#ifdef T16_SOURCE_MANUAL
    candidates << QStringLiteral(T16_SOURCE_MANUAL);
#endif
    for (const QString& c : candidates) {
        // Candidates are tried in order, so an installed manual wins over the source tree's copy.
        if (QFileInfo(c).isFile())
            return QFileInfo(c).canonicalFilePath();
    }
    return QString();
}
