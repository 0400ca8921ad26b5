#pragma once
#include "model/DeviceModel.h"
#include "model/MatrixImage.h"
#include "model/MatrixParameters.h"
#include "programs/PresetFile.h"

#include <QString>

#include <optional>

class MemoryOperations;
class OperatorPrompts;
class PresetView;
class Session;

// The File menu's preset commands and the close question: New, Open, Save of the complete
// settings as .T16 files, and, while a unit is connected, the DownloadToProgram offer after New
// and Open. GUI thread only.
class PresetOperations {
public:
    enum class OpenOutcome { Loaded, Cancelled, Refused, Busy };

    PresetOperations(Session& session, MemoryOperations& memory, PresetView& view, OperatorPrompts& prompts);

    // Resets the settings to the "New" defaults, then offers DownloadToProgram when connected.
    // False (nothing done) while a procedure runs.
    bool newPreset();

    // Open: asks for a file and loads it. The file is checked before anything changes: a file
    // that is not exactly 1600 bytes ("File is Error!") or cannot be read (a message naming the
    // error) leaves the settings as they were and is not followed by the download offer. While
    // the dialog is shown and the file is read, PendingFrames carries 10 more and the port is
    // closed when sending was enabled.
    // With `path`, that file is opened without asking for one (a file given on the command line).
    OpenOutcome open(const QString& path = QString());

    // Save: asks for a file name (".T16" added when it has no extension), asks before an
    // existing file is replaced (Cancel asks for a name again) and writes the current settings
    // through a temporary file. Returns whether a file was written; a failure is reported.
    bool save();
    // Save As: as save(), with the dialog proposing the current file (its folder and name).
    bool saveAs();
    // The preset file last opened or saved; empty after New, after opening from a backup, and
    // before the first Open or Save.
    const QString& currentFile() const { return m_currentFile; }

    // The question before the main window closes. True: close. Yes closes only when the save
    // wrote a file; a cancelled or failed save keeps the designer open. Its details list what
    // changed since the last New, Open or Save.
    bool closeQuestion();
    // "Changed since the file was opened or saved:" and one line per difference; empty before
    // the first New, Open or Save, or when nothing differs.
    QString changesSinceFile() const;

private:
    // A program (or the running settings) chosen out of a backup file; false when the choice was
    // cancelled. A backup that cannot be read comes back as a ReadError in `read`.
    bool chooseFromBackup(const QString& path, MatrixImage& image, PresetFile::ReadResult& read);
    bool saveProposing(const QString& proposed);
    void offerDownload();
    void rememberFileState();

    Session& m_session;
    MemoryOperations& m_memory;
    PresetView& m_view;
    OperatorPrompts& m_prompts;
    // The settings as the last New, Open or Save left them.
    std::optional<std::pair<MatrixParameters, DeviceModel>> m_fileState;
    QString m_currentFile;
};
