#pragma once
#include <QObject>
#include <QPointer>

#include <utility>

// The receiver of a window's handlers: every connection from a control's signal to the code of a
// window goes through the window's scope, and cut() ends all of them at once.
//
// Qt deletes a window's child widgets only after the window's own destructor has run, and
// ~QDialog (or ~QWidget for a main window) hides the window on the way. The hide moves the focus:
// a line edit that loses it emits editingFinished, a value box takes what was typed into it. A
// handler connected with the window itself as the receiver would then run on an object whose own
// part is already destroyed. So a window connects its handlers through its scope and cuts the
// scope first thing in its destructor: once the destruction of a window has begun, none of its
// handlers runs any more.
//
// Scopes nest: a scope made within another (the pages and dialogs of a window, which work on
// that window's state) is cut together with it, and can still be cut on its own first.
// GUI thread only.
class HandlerScope {
public:
    explicit HandlerScope(HandlerScope* enclosing = nullptr);
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    // QObject::connect(sender, signal, handler) with this scope as the receiver; the handler is a
    // functor (usually a lambda calling into the window). Connects nothing once the scope is cut.
    template <class Sender, class Signal, class Handler>
    QMetaObject::Connection on(const Sender* sender, Signal signal, Handler&& handler,
                               Qt::ConnectionType type = Qt::AutoConnection)
    {
        if (!m_receiver)
            return {};
        return QObject::connect(sender, signal, m_receiver.data(), std::forward<Handler>(handler), type);
    }

    // Ends every connection made through this scope and the scopes nested in it.
    void cut();
    bool isCut() const { return m_receiver.isNull(); }

private:
    QPointer<QObject> m_receiver;
};
