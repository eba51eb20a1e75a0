// Path helpers: '/' separators, lexical normalisation, trailing '/' on folders, Windows names kept.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::platform {

/// The path made absolute against the working folder and lexically normalised ("..", "." resolved,
/// links not followed), with '/' separators; an empty path gives the working folder.
std::string AbsolutePath(std::string_view path);
/// AbsolutePath with exactly one trailing '/', for folders.
std::string AbsoluteFolder(std::string_view path);
/// The text with a trailing '/' added when it has none (empty stays empty).
std::string IncludeTrailingSlash(std::string_view path);
/// True for a Windows path name: a leading '\' or ':' as second character.
bool IsWindowsPath(std::string_view name);
/// A document-relative name resolved against a base folder: Windows path names stay as they are;
/// absolute names ('/') are normalised; otherwise '\' becomes '/', the name is appended to the base
/// folder and the result is normalised as AbsolutePath does.
std::string ResolveDocumentName(std::string_view name, std::string_view baseFolder);
/// The folder part of a name with its trailing '/' ("" when there is none).
std::string ExtractFileDir(std::string_view name);
/// The part after the last '/'.
std::string ExtractFileName(std::string_view name);
/// True when the name ends with the extension (given with its dot, e.g. ".xml"), compared without
/// regard to ASCII case.
bool HasExtension(std::string_view name, std::string_view extension);
/// True for a plain folder name usable as one path segment: not empty, at most 255 bytes, no '/',
/// '\\', ';', "##", "..", control character (below 0x20 or 0x7F) and no leading '.'.
bool IsPlainFolderName(std::string_view name);

}  // namespace vorlix::platform
