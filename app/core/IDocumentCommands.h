// The document functions that a command line reaches: load a template or result, append, save.
#pragma once

#include <string>

namespace vorlix::app {

/// The main window's document functions as the command line calls them; each shows its own errors.
class IDocumentCommands {
public:
    virtual ~IDocumentCommands() = default;
    /// Loads a measurement template; true when it was loaded.
    virtual bool LoadTemplate(const std::string& file) = 0;
    /// Appends the template's data to the loaded result; true when it was appended.
    virtual bool AppendMeasurement(const std::string& file) = 0;
    /// Loads a measurement result; true when it was loaded.
    virtual bool LoadResult(const std::string& file) = 0;
    /// Saves the result; silent saves under a new result index without any question. True on success.
    virtual bool SaveResult(bool silent) = 0;
    /// True while a document (template or result) is loaded; false by default.
    virtual bool DocumentActive() const { return false; }
    /// True when the document holds fewer epochs marked done than epochs; false by default.
    virtual bool EpochsUndone() const { return false; }
};

}  // namespace vorlix::app
