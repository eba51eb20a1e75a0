// The console converter Vorlix2MAT: a result document on disk turned into a MAT file.
#pragma once

#include <ostream>
#include <string>

namespace vorlix::converter {

/// Runs the converter on its command line "Vorlix2MAT XMLFILE [MATFILE]", printing to out;
/// gives 0 on success and for the usage text, 1 when the conversion failed.
int ConverterMain(int argc, const char* const* argv, std::ostream& out);

/// Converts the result document xml into the MAT file mat (empty: xml with the ending ".mat");
/// throws VxError with the message of the failure.
void ConvertXmlFileToMat(const std::string& xml, const std::string& mat);

}  // namespace vorlix::converter
