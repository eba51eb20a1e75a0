// Reads a MAT file back with matio into the line format of the scipy dump script, so that two readers
// and two writers of the same document can be compared line by line.
#pragma once

#include <matio.h>

#include <string>
#include <vector>

#include "common/mat/tests/ResultFixture.h"
#include "common/mat/tests/ScipyDump.h"

namespace vorlix::common::testing {

/// The shape "<rows>x<columns>" of a two-dimensional variable.
inline std::string MatShape(const matvar_t* var) {
    std::string shape;
    for (int d = 0; d < var->rank; ++d) {
        shape += (d > 0 ? "x" : "") + std::to_string(var->dims[d]);
    }
    return shape;
}

/// The dump line of one leaf value: doubles as "%.17g" in column order, characters as UTF-8 text.
inline std::string MatLeafLine(const std::string& label, const matvar_t* var) {
    if (var == nullptr) {
        return label + " missing";
    }
    if (var->class_type == MAT_C_DOUBLE && var->rank == 2) {
        const auto* data = static_cast<const double*>(var->data);
        return DumpLine(label, var->dims[0], std::vector<double>(data, data + var->nbytes / sizeof(double)),
                        var->dims[1]);
    }
    if (var->class_type == MAT_C_CHAR && var->data_size == sizeof(char16_t)) {
        const auto* data = static_cast<const char16_t*>(var->data);
        std::string text;
        for (std::size_t i = 0; i < var->nbytes / sizeof(char16_t); ++i) {
            const char32_t c = data[i];
            if (c < 0x80) {
                text += static_cast<char>(c);
            } else if (c < 0x800) {
                text += static_cast<char>(0xC0 | (c >> 6));
                text += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                text += static_cast<char>(0xE0 | (c >> 12));
                text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return label + " char " + MatShape(var) + " " + text;
    }
    return label + " other";
}

/// Every variable of the MAT file as matio reads it, in the lines of ScipyDump.
inline std::vector<std::string> MatioDump(const std::string& matFile) {
    const std::vector<MatArray> variables = ReadMatFile(matFile);
    std::vector<std::string> lines;
    std::string names = "variables";
    for (const MatArray& var : variables) {
        names += " " + std::string(var->name);
    }
    lines.push_back(names);
    for (const MatArray& var : variables) {
        const std::string name = var->name;
        if (var->class_type != MAT_C_STRUCT) {
            lines.push_back(MatLeafLine(name, var.get()));
            continue;
        }
        char* const* fields = Mat_VarGetStructFieldnames(var.get());
        const unsigned fieldCount = Mat_VarGetNumberOfFields(var.get());
        std::string header = name + " struct " + MatShape(var.get());
        for (unsigned f = 0; f < fieldCount; ++f) {
            header += " " + std::string(fields[f]);
        }
        lines.push_back(header);
        const std::size_t count = var->rank == 2 ? var->dims[1] : 0;
        for (std::size_t i = 0; i < count; ++i) {
            for (unsigned f = 0; f < fieldCount; ++f) {
                lines.push_back(MatLeafLine(name + "[" + std::to_string(i) + "]." + fields[f],
                                            Mat_VarGetStructFieldByName(var.get(), fields[f], i)));
            }
        }
    }
    return lines;
}

}  // namespace vorlix::common::testing
