#pragma once
#include <QWidget>

class QTextBrowser;
class QToolButton;

// The operator's manual, shown by Help > "Content" where the original help file is not there: an
// HTML page with its pictures, links followed inside the window, Back / Forward / Contents, and
// "Open in browser" for the system's web browser.
class ManualWindow : public QWidget {
public:
    explicit ManualWindow(QWidget* parent = nullptr);

    // Loads the manual's start page (an HTML file) and shows the window in front.
    void showManual(const QString& indexFile);
    QTextBrowser* browser() const { return m_browser; }

    // Where the manual is: beside an installed designer (<prefix>/share/tolvan16-designer/manual),
    // else in the source tree the designer was built from. Empty when neither is there.
    static QString findManual();

private:
    QTextBrowser* m_browser = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QString m_index;
};
