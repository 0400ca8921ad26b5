/*
 * Wires up to four menu actions to a PresetOperations object it creates and owns, and turns that
 * object's callbacks into Qt signals. The object is parented to the given window, and its
 * connections use it as context, so they end when it is destroyed.
 */
#include "programs/widgets/PresetCommands.h"

#include "programs/widgets/QtOperatorPrompts.h"

#include <QAction>

PresetCommands::PresetCommands(Session& session, MemoryOperations& memory, QWidget* window, OperatorPrompts* prompts)
    : QObject(window)
{
    setObjectName(QStringLiteral("PresetCommands"));
    // With no prompts given, it owns a QtOperatorPrompts on the window and uses that.
    if (!prompts) {
        m_ownPrompts = std::make_unique<QtOperatorPrompts>(window);
        prompts = m_ownPrompts.get();
    }
    m_operations = std::make_unique<PresetOperations>(session, memory, *this, *prompts);
}

PresetCommands::~PresetCommands() = default;

// Any null action is skipped; only New and Open are kept, for setNewOpenEnabled.
void PresetCommands::attach(QAction* newAction, QAction* openAction, QAction* saveAction, QAction* saveAsAction)
{
    m_new = newAction;
    m_open = openAction;
    if (newAction)
        connect(newAction, &QAction::triggered, this, [this] { m_operations->newPreset(); });
    if (openAction)
        connect(openAction, &QAction::triggered, this, [this] { m_operations->open(); });
    if (saveAction)
        connect(saveAction, &QAction::triggered, this, [this] { m_operations->save(); });
    if (saveAsAction)
        connect(saveAsAction, &QAction::triggered, this, [this] { m_operations->saveAs(); });
}

void PresetCommands::setNewOpenEnabled(bool enabled)
{
    // Each action is touched only if it was attached.
    if (m_new)
        m_new->setEnabled(enabled);
    if (m_open)
        m_open->setEnabled(enabled);
}

void PresetCommands::settingsReplaced()
{
    emit parametersReplaced();
}

void PresetCommands::fileUsed(const QString& path)
{
    emit fileOpenedOrSaved(path);
}
