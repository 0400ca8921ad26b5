#include "platform/HandlerScope.h"

HandlerScope::HandlerScope(HandlerScope* enclosing)
    // A nested scope's receiver is a child of the enclosing one, so cutting that deletes it too.
    : m_receiver(new QObject(enclosing ? enclosing->m_receiver.data() : nullptr))
{
    m_receiver->setObjectName(QStringLiteral("HandlerScope"));
}

HandlerScope::~HandlerScope()
{
    cut();
}

void HandlerScope::cut()
{
    // Deleting the receiver ends every connection made with it, and those of the nested scopes.
    delete m_receiver.data();
}
