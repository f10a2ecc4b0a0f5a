// The page's save: a mouse stick's settings written back into the profile
// file it came from, changing only those values (see table_value_edit.h),
// the file as it was kept beside it as FILE.bak.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "profile.h"
#include "table_value_edit.h"

namespace zav::padmap {

// The settings of mouse that differ from those of loaded, as profile values.
std::vector<KeyValue> ChangedMouseValues(const MouseStick& loaded, const MouseStick& mouse);

enum class SaveOutcome { Saved, Unchanged, ChangedOnDisk, Failed };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::string message;
    std::string text;  // the file's text now (Saved, Unchanged)
};

// Writes mouse into the profile file at path, which must still hold
// loadedText: a file changed since (by hand, by another padmap) is left
// alone. The old text goes to path.bak, the new through a temporary file
// renamed over path, so that neither is ever half written. The new text must
// load as a profile with exactly these settings.
SaveResult SaveMouseSettings(const std::string& path, const std::string& loadedText, const MouseStick& mouse);

}  // namespace zav::padmap
