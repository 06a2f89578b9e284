// The settings' side of the operating system: where its files go (the operations of files.h that name
// them) and a file replaced whole. One source for each system: system_files_posix.cpp, _windows.cpp.
#pragma once

#include <string>

namespace settings {

// Writes text to a temporary file beside path that then takes its place, so that a reader finds the old
// file or the new one and never half of one; false with the path and the reason when it could not.
bool ReplaceWholeFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace settings
