// Thin layer over matio offering the MAT-file calls of the export: struct arrays, double matrices, texts.
#include "common/mat/MatApi.h"

#include <unordered_set>

#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

// This is MATLAB's limit on identifier length; longer element names are refused as field names.
constexpr std::size_t kMaxIdentifierLength = 63;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Mat_VarCreate copies the data; it takes non-const pointers only because of its C signature.
MatArray CreateArray(matio_classes classType, matio_types dataType, std::size_t rows,
                     std::size_t columns, const void* data, const char* failure) {
    size_t dims[2] = {rows, columns};
    matvar_t* var = Mat_VarCreate(nullptr, classType, dataType, 2, dims,
                                  rows * columns == 0 ? nullptr : const_cast<void*>(data), 0);
    if (var == nullptr) {
        // The caller supplies the message, so each creating function reports under its own mx
        // name.
        throw platform::VxError(failure);
    }
    return MatArray(var);
}

}  // namespace

void MatVarDeleter::operator()(matvar_t* var) const noexcept { Mat_VarFree(var); }

bool IsMatIdentifier(std::string_view name) {
    // Empty or overlong names are rejected, as are names that start with a digit or '_'. Bytes of
    // non-ASCII UTF-8 are never letters, so such names fail too. For example, 'a_1' passes, while
    // '_a' and '1a' do not.
    if (name.empty() || name.size() > kMaxIdentifierLength || !IsAsciiLetter(name.front())) {
        return false;
    }
    for (char c : name) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') {
            return false;
        }
    }
    return true;
}

MatArray CreateStructArray(std::size_t n, const std::vector<std::string>& fieldNames) {
    // The views point into fieldNames, which outlives the set.
    std::unordered_set<std::string_view> seen;
    std::vector<const char*> names;
    names.reserve(fieldNames.size());
    for (const std::string& name : fieldNames) {
        // Element names become field names; the message names the one MATLAB cannot take (cut short).
        const std::string shown = name.substr(0, 64);
        // This is checked before duplicates, so an invalid repeated name is reported as invalid.
        // For example, {a, b, a} fails with "element 'a' appears twice".
        if (!IsMatIdentifier(name)) {
            throw platform::VxError("error calling mxCreateStructArray: element '" + shown +
                                    "' is no MATLAB field name");
        }
        if (!seen.insert(name).second) {
            throw platform::VxError("error calling mxCreateStructArray: element '" + shown + "' appears twice");
        }
        names.push_back(name.c_str());
    }
    size_t dims[2] = {1, n};
    // An empty list of fields is passed as a null list with a count of 0.
    matvar_t* var = Mat_VarCreateStruct(nullptr, 2, dims, names.empty() ? nullptr : names.data(),
                                        static_cast<unsigned>(names.size()));
    if (var == nullptr) {
        throw platform::VxError("error calling mxCreateStructArray");
    }
    return MatArray(var);
}

void SetFieldByNumber(matvar_t& structArray, std::size_t index, std::size_t field, MatArray value) {
    std::size_t elements = 1;
    for (int d = 0; d < structArray.rank; ++d) {
        // The element count is the product of all dimensions, which is 1 x n for arrays from
        // CreateStructArray.
        elements *= structArray.dims[d];
    }
    if (structArray.class_type != MAT_C_STRUCT || index >= elements ||
        field >= Mat_VarGetNumberOfFields(&structArray) || value == nullptr) {
        throw platform::VxError("error calling mxSetFieldByNumber");
    }
    // Valid indices: the struct takes the value and hands back what the slot held before.
    MatArray previous(Mat_VarSetStructFieldByIndex(&structArray, field, index, value.release()));
}

MatArray CreateDoubleMatrix(std::size_t rows, std::size_t columns, std::span<const double> columnMajor) {
    // For example, a 2 x 3 matrix needs exactly 6 values, ordered a11, a21, a12, a22, a13, a23.
    if (columnMajor.size() != rows * columns) {
        throw platform::VxError("error calling mxCreateDoubleMatrix");
    }
    return CreateArray(MAT_C_DOUBLE, MAT_T_DOUBLE, rows, columns, columnMajor.data(),
                       "error calling mxCreateDoubleMatrix");
}

MatArray CreateString(std::string_view utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    // The column count is the number of UTF-16 units, so a character outside the Basic
    // Multilingual Plane takes two columns.
    return CreateArray(MAT_C_CHAR, MAT_T_UTF16, 1, text.size(), text.data(), "error calling mxCreateString");
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    constexpr char16_t kReplacement = 0xFFFD;
    std::u16string out;
    // Each input byte yields at most one unit (a four-byte sequence gives two), so this capacity
    // is always enough.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            // Stray continuation bytes and the leads 0xF8 to 0xFF are replaced one byte at a time.
            // The leads 0xF5 to 0xF7 pass the branch above but decode beyond 0x10FFFF.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t read = 1;
        while (read < length && i + read < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + read]) & 0xC0) == 0x80) {
            // For example, E2 82 AC builds 0x2, then 0x82, then 0x20AC.
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + read]) & 0x3F);
            ++read;
        }
        i += read;
        // This refuses truncated sequences, overlong forms (C0 80 decodes to 0, below the minimum
        // of 0x80), values past 0x10FFFF and surrogates (ED A0 80 gives 0xD800). Each of these
        // yields one U+FFFD for all the bytes read.
        if (read < length || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(kReplacement);
        } else if (code >= 0x10000) {
            // For example, U+1F600 leaves 0xF600, which splits into 0xD800 + 0x3D and 0xDC00 +
            // 0x200.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

}  // namespace vorlix::common
