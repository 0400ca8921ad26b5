/*
 * Builds the About box with absolute geometry inside a sunken bevel 8 pixels in from each side of
 * the fixed client area. The labels keep their texts, which the getters read back, and the OK
 * button accepts through a HandlerScope that the destructor cuts. Each show centres the box on the
 * screen.
 */
#include "shell/AboutDialog.h"

#include "shell/DialogPlacement.h"
#include "shell/RaisedTitleLabel.h"
#include "shell/ShellArtwork.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form23"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Sunken);
    // The bevel is 311 - 16 = 295 wide; the title and the right column below take their widths
    // from it.
    bevel->setGeometry(8, 8, kWidth - 16, 124);

    auto* icon = new QLabel(bevel);
    icon->setPixmap(ShellArtwork::applicationPixmap(64));
    icon->setScaledContents(true);
    icon->setGeometry(10, 8, 49, 41);
    icon->setAccessibleName(QStringLiteral("Application icon"));

    m_title = new RaisedTitleLabel(QStringLiteral("TOLVAN Desinger"), 19, bevel);
    // Width 295 - 64 - 8 = 223: from beside the icon to 8 pixels short of the bevel's right edge.
    m_title->setGeometry(64, 8, bevel->width() - 64 - 8, 30);

    auto* banner = new QLabel(bevel);
    banner->setPixmap(ShellArtwork::aboutBanner());
    banner->setScaledContents(true);
    banner->setGeometry(10, 58, 170, 56);
    banner->setAccessibleName(QStringLiteral("Banner picture"));

    const int column = 192;
    // 295 - 192 - 10 = 93 pixels for each right-aligned line.
    const int columnWidth = bevel->width() - column - 10;
    auto makeLine = [&](const QString& text, int y) {
        auto* l = new QLabel(text, bevel);
        l->setGeometry(column, y, columnWidth, 18);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    m_version = makeLine(QStringLiteral("Version:1.0A"), 56);
    m_revision = makeLine(QStringLiteral("Rev. 06061901"), 76);
    m_date = makeLine(QStringLiteral("2006-06"), 96);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setAccessibleName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    // Bottom right with an 8-pixel margin: x = 311 - 92 = 219, y = 174 - 38 = 136.
    m_ok->setGeometry(kWidth - 8 - 84, kHeight - 8 - 30, 84, 30);
    m_handlers.on(m_ok, &QPushButton::clicked, [this] { accept(); });

    // The caption is set here at once, so the box has one even if refreshTexts() is never called
    // again.
    refreshTexts();
}

AboutDialog::~AboutDialog()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
}

void AboutDialog::refreshTexts()
{
    setWindowTitle(QStringLiteral("About"));
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
}

QString AboutDialog::titleText() const
{
    return m_title->text();
}
QString AboutDialog::versionText() const
{
    return m_version->text();
}
QString AboutDialog::revisionText() const
{
    return m_revision->text();
}
QString AboutDialog::dateText() const
{
    return m_date->text();
}

void AboutDialog::showEvent(QShowEvent* event)
{
    // Centred on every show, not only the first.
    QDialog::showEvent(event);
    DialogPlacement::centreOnScreen(this);
}
