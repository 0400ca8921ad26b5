#pragma once
#include "link/SessionObserver.h"

#include <QString>

// What the main window shows of the link: the status bar's progress gauge, activity text, online
// lamp and online text ("ONLINE" / "OFFLINE"), the Lock / UnLock menus, the matrix layout
// panel, the lock picture and the Connect dialog's buttons.
struct StatusView {
    int progress = 0;
    QString activityText;
    int onlineLed = 0;
    QString onlineText = QStringLiteral("OFFLINE");
    bool lockMenuEnabled = true;
    bool unlockMenuEnabled = false;
    bool layoutPanelEnabled = true;
    bool lockPictureVisible = false;
    bool connectButtonsEnabled = true;
};

// Where the display puts what it shows: the main window's widgets. Each call says what changed.
class StatusDisplaySink {
public:
    virtual ~StatusDisplaySink() = default;
    virtual void showProgress(int /*percent*/) {}
    virtual void showActivityText(const QString& /*text*/) {}
    virtual void showOnline(int /*led*/, const QString& /*onlineText*/) {}
    virtual void enableLockMenus(bool /*lockEnabled*/, bool /*unlockEnabled*/) {}
    virtual void enableLayoutPanel(bool /*enabled*/) {}
    virtual void enableConnectButtons(bool /*enabled*/) {}
    virtual void showLockPicture(bool /*visible*/) {}
    // A connect succeeded: the Connect dialog closes.
    virtual void closeConnectDialog() {}
};

// Maps the link's facts to the main window's labels, menus and pictures, keeps what is shown in a
// StatusView and hands every change to the sink. GUI thread only.
class LinkStatusDisplay : public SessionObserver {
public:
    explicit LinkStatusDisplay(StatusDisplaySink* sink = nullptr) : m_sink(sink) {}

    const StatusView& view() const { return m_view; }

    void progressChanged(int percent) override;
    void frameSent(int address) override;
    void handshakeTried(int address) override;
    void lineActivity(int address, LineActivity activity) override;
    void connectionChanged(bool connected) override;
    void connectRunning(bool running) override;
    void disconnectStarted() override;
    void disconnected(int address) override;
    void unitLockChanged(bool locked) override;
    void lockStateSeen(bool locked) override;
    void refreshTexts(bool online) override;

private:
    void setActivityText(const QString& text);
    void setOnline(int led, const QString& onlineText);
    void setLayoutPanel(bool enabled);

    StatusDisplaySink* m_sink;
    StatusView m_view;
};
