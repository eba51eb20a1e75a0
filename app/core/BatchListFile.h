// Batch list files (".vxb"): one template path per line.
#pragma once

#include <string>
#include <vector>

namespace vorlix::app {

/// The paths of a batch list text: a UTF-8 byte-order mark is skipped, lines end with CR LF or LF,
/// an empty line in the middle is an item, a final line end is not; '\' in paths that are not
/// Windows path names becomes '/'.
std::vector<std::string> ParseBatchList(const std::string& text);
/// The list text: every path followed by CR LF.
std::string FormatBatchList(const std::vector<std::string>& paths);
/// The name a chosen list name is saved under: its extension replaced by ".vxb".
std::string BatchListFileName(const std::string& chosen);
/// Reads a list file; throws VxError naming the file and the system's reason when it cannot be read.
std::vector<std::string> ReadBatchList(const std::string& file);
/// Writes a list file; throws VxError naming the file and the system's reason on failure.
void WriteBatchList(const std::string& file, const std::vector<std::string>& paths);

}  // namespace vorlix::app
