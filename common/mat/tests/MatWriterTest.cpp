// Result documents exported as MAT files and read back with matio.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/mat/MatFile.h"
#include "common/mat/MatWriter.h"
#include "common/mat/tests/ResultFixture.h"
#include "platform/core/VxError.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::common {
namespace {

using testing::kSpike1;
using testing::kSpike2;
using testing::kSpike3;
using testing::ReadFile;
using testing::ReadMatFile;
using testing::ResultXml;
using testing::SpikeXml;
using testing::WriteFile;

// Each test writes into folder_, and OtherFiles lists everything in it except the target. An
// export that leaves a temporary file behind therefore fails the test even when the target itself
// is right.
class MatWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        matFile_ = (folder_ / "result_0001.mat").string();
    }

    // The document lives in document_, so the returned node stays valid after Load returns.
    // Comments and processing instructions are parsed so that tests can show they never become
    // fields.
    pugi::xml_node Load(const std::string& xml) {
        const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
        EXPECT_TRUE(document_.load_string(xml.c_str(), options));
        return document_.document_element();
    }

    // Returns the empty string on success, so each case can compare the expected message directly,
    // including the empty one.
    std::string ExportMessage(const std::string& xml, const std::string& matFile) {
        try {
            WriteResultMatFile(Load(xml), matFile);
        } catch (const platform::VxError& e) {
            return e.what();
        }
        return "";
    }

    // Files in the folder other than the target, such as left-over temporary files.
    std::vector<std::string> OtherFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            // Entries are compared as full paths against matFile_. Any other file, including
            // reference files a test writes itself, is reported.
            if (entry.path() != matFile_) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    platform::test::TempFolder temp_;
    // folder_ is declared after temp_ and is initialised from it, so the order of these two
    // members must not change.
    std::filesystem::path folder_ = std::filesystem::path(temp_.Path()).parent_path();
    std::string matFile_;
    pugi::xml_document document_;
};

const matvar_t* Variable(const std::vector<MatArray>& variables, const std::string& name) {
    for (const MatArray& var : variables) {
        // Variables read back without a name are skipped instead of being compared through a null
        // pointer.
        if (var->name != nullptr && name == var->name) {
            return var.get();
        }
    }
    // Returns null when no variable has the name; tests use this to assert that a variable was not
    // written.
    return nullptr;
}

std::vector<std::string> FieldNames(const matvar_t* var) {
    std::vector<std::string> names;
    char* const* fields = Mat_VarGetStructFieldnames(var);
    // The const_cast is needed only because matio's field count takes a non-const pointer.
    for (unsigned f = 0; f < Mat_VarGetNumberOfFields(const_cast<matvar_t*>(var)); ++f) {
        names.emplace_back(fields[f]);
    }
    return names;
}

const matvar_t* Field(const matvar_t* var, std::size_t index, const std::string& name) {
    // matio takes the field name first and the element index second.
    return Mat_VarGetStructFieldByName(const_cast<matvar_t*>(var), name.c_str(), index);
}

// Class and 2-D shape of a variable read back.
void ExpectArray(const matvar_t* var, matio_classes classType, std::size_t rows, std::size_t columns) {
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->class_type, classType);
    // The rank is asserted rather than expected, so dims[1] is never read on an array of a
    // different rank.
    ASSERT_EQ(var->rank, 2);
    EXPECT_EQ(var->dims[0], rows);
    EXPECT_EQ(var->dims[1], columns);
}

std::vector<double> Doubles(const matvar_t* var) {
    const auto* data = static_cast<const double*>(var->data);
    // The element count is nbytes divided by the element size; callers check the class with
    // ExpectArray first.
    return std::vector<double>(data, data + var->nbytes / sizeof(double));
}

std::u16string Chars(const matvar_t* var) {
    const auto* data = static_cast<const char16_t*>(var->data);
    return std::u16string(data, data + var->nbytes / sizeof(char16_t));
}

TEST_F(MatWriterTest, WritesTheVariablesInOrder) {
    // The order is the one WriteResult writes. An empty OtherFiles proves the temporary file was
    // renamed over the target rather than left beside it.
    WriteResultMatFile(Load(ResultXml()), matFile_);
    std::vector<std::string> names;
    for (const MatArray& var : ReadMatFile(matFile_)) {
        names.emplace_back(var->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Settings", "Parameters", "StimulusSequence", "Stimuli", "Spikes",
                                               "NonSelectedSpikes", "Epoches"}));
    EXPECT_TRUE(OtherFiles().empty());
}

// The columns equal the number of element children of each part. The fields are those of the first
// child, in document order.
TEST_F(MatWriterTest, StructShapesAndFieldsFollowTheDocument) {
    WriteResultMatFile(Load(ResultXml()), matFile_);
    const std::vector<MatArray> variables = ReadMatFile(matFile_);
    struct Case {
        const char* variable;
        std::size_t columns;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        // The comment inside Settings is no field.
        {"Settings", 1, {"InSitu", "SampleRate", "EpocheLength", "PreStimulus", "RepetitionPeriod",
                         "OutputChannels", "InputChannels", "Thresholds", "Comment", "SpikeLengthSamples"}},
        {"Parameters", 2, {"Name", "Unit", "Log", "String", "Level"}},
        {"Stimuli", 2, {"Name", "FileName", "Frequency", "Level_1", "Level_2"}},
        {"Spikes", 2, {"SpikeGroup", "SpikeTime", "SpikePosition", "StimIndex", "EpocheIndex", "Channel",
                       "RepetitionIndex", "Threshold", "Frequency", "Level", "TotalAmp", "Data"}},
        // Fields come from the first spike, which has no SpikeGroup; its Extra child is one more field.
        {"NonSelectedSpikes", 1, {"SpikeTime", "SpikePosition", "StimIndex", "EpocheIndex", "Channel",
                                  "RepetitionIndex", "Threshold", "Frequency", "Level", "TotalAmp", "Extra", "Data"}},
        {"Epoches", 2, {"Name", "FileName", "Frequency", "Level_1", "Level_2", "Level", "StimIndex",
                        "RepetitionIndex", "Done", "Thresholds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const matvar_t* var = Variable(variables, c.variable);
        ASSERT_NO_FATAL_FAILURE(ExpectArray(var, MAT_C_STRUCT, 1, c.columns));
        EXPECT_EQ(FieldNames(var), c.fields);
    }
}

TEST_F(MatWriterTest, FieldValuesFollowTheTextRules) {
    WriteResultMatFile(Load(ResultXml()), matFile_);
    const std::vector<MatArray> variables = ReadMatFile(matFile_);
    // A case with a text expects a character row, any other a double matrix.
    struct Case {
        const char* variable;
        std::size_t index;
        const char* field;
        std::size_t rows, columns;
        std::vector<double> values;
        std::u16string text;
    };
    // Matrix texts are stored column-major, so Parameters(0).Level, given as two rows 60 70 and 65
    // 75, reads back as 60, 65, 70, 75. A missing or empty field becomes a 0 x 0 double, not an
    // empty character row.
    const Case cases[] = {
        {"Settings", 0, "Thresholds", 1, 2, {0.3, 0.5}, u""},
        {"Settings", 0, "OutputChannels", 1, 2, {1, 2}, u""},
        {"Settings", 0, "SampleRate", 1, 1, {44100}, u""},
        {"Settings", 0, "Comment", 1, 11, {}, u"left ear \u00B5s"},
        {"Parameters", 0, "Name", 1, 5, {}, u"Level"},
        {"Parameters", 1, "Unit", 0, 0, {}, u""},
        {"Parameters", 1, "Level", 0, 0, {}, u""},  // missing in the second parameter: empty text
        {"Parameters", 0, "Level", 2, 2, {60, 70, 65, 75}, u""},  // column-major
        {"Stimuli", 0, "Name", 1, 1, {5}, u""},
        {"Stimuli", 1, "Name", 1, 4, {}, u"tone"},
        {"Spikes", 0, "Level", 1, 2, {60, 65}, u""},
        {"Spikes", 0, "Data", 1, kSpike1.size(), kSpike1, u""},
        {"Spikes", 1, "Data", 1, kSpike2.size(), kSpike2, u""},
        {"Spikes", 1, "SpikeGroup", 1, 1, {2}, u""},
        {"NonSelectedSpikes", 0, "Data", 1, kSpike3.size(), kSpike3, u""},
        {"Epoches", 0, "FileName", 1, 11, {}, u"/data/a.wav"},
        {"Epoches", 1, "Thresholds", 0, 0, {}, u""},  // the epoch that was not recorded has none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "(" + std::to_string(c.index) + ")." + c.field);
        const matvar_t* var = Field(Variable(variables, c.variable), c.index, c.field);
        if (c.text.empty()) {
            ASSERT_NO_FATAL_FAILURE(ExpectArray(var, MAT_C_DOUBLE, c.rows, c.columns));
            EXPECT_EQ(Doubles(var), c.values);
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectArray(var, MAT_C_CHAR, c.rows, c.columns));
            EXPECT_EQ(Chars(var), c.text);
        }
    }
    const matvar_t* sequence = Variable(variables, "StimulusSequence");
    ASSERT_NO_FATAL_FAILURE(ExpectArray(sequence, MAT_C_DOUBLE, 1, 2));
    EXPECT_EQ(Doubles(sequence), (std::vector<double>{1, 2}));
}

// The spike list holds only a comment, so it has no element children. BeginPieces and EndPieces
// then write nothing, while NonSelectedSpikes and Epoches are still exported.
TEST_F(MatWriterTest, EmptySpikesGiveNoSpikesVariable) {
    WriteResultMatFile(Load(ResultXml("<!-- none selected -->")), matFile_);
    const std::vector<MatArray> variables = ReadMatFile(matFile_);
    EXPECT_EQ(Variable(variables, "Spikes"), nullptr);
    EXPECT_NE(Variable(variables, "NonSelectedSpikes"), nullptr);
    EXPECT_NE(Variable(variables, "Epoches"), nullptr);
}

TEST_F(MatWriterTest, DataFieldsDecodeOnlyWholeDoublesAndOtherwiseExportAsText) {
    const std::string one = platform::Base64EncodeDoubles(std::vector<double>{1.0});
    // 12 bytes are no whole number of doubles.
    const std::string bytes12 = platform::Base64Encode(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 2, 3, 4});
    struct Case {
        std::string field;
        std::string content;
        matio_classes classType;
        std::size_t columns;
        std::vector<double> values;
        std::u16string text;
    };
    // The Base64 text is ASCII, so widening each byte gives the UTF-16 text the fallback stores.
    const std::u16string bytes12Text(bytes12.begin(), bytes12.end());
    // The field name is matched in any case. Empty content decodes to zero doubles and gives a 1 x
    // 0 row, unlike the 0 x 0 of other empty fields. "5" and "2024-05-01" are refused by the
    // decoder; the matrix parser then takes "5" as a 1 x 1 number, and the date stays text. The
    // 12-byte Base64 fails both and is stored as its own characters.
    const Case cases[] = {
        {"DATA", one, MAT_C_DOUBLE, 1, {1.0}, u""},
        {"data", "", MAT_C_DOUBLE, 0, {}, u""},
        {"Data", "2024-05-01", MAT_C_CHAR, 10, {}, u"2024-05-01"},
        {"Data", bytes12, MAT_C_CHAR, bytes12.size(), {}, bytes12Text},
        {"Data", "5", MAT_C_DOUBLE, 1, {5}, u""},
        {"Data", "not base64!", MAT_C_CHAR, 11, {}, u"not base64!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " " + c.content);
        pugi::xml_document document;
        document.load_string(("<Spike><" + c.field + ">" + c.content + "</" + c.field + "></Spike>").c_str());
        const MatArray value = NodeFieldToMxArray(document.document_element(), c.field);
        ASSERT_NO_FATAL_FAILURE(ExpectArray(value.get(), c.classType, 1, c.columns));
        if (c.classType == MAT_C_DOUBLE) {
            EXPECT_EQ(Doubles(value.get()), c.values);
        } else {
            EXPECT_EQ(Chars(value.get()), c.text);
        }
    }
}

// A Data field whose text cannot be decoded falls back to text instead of failing the export. The
// spike Data fields are still decoded in the same file.
TEST_F(MatWriterTest, NoteFieldNamedDataDoesNotCostTheExport) {
    std::string xml = ResultXml();
    xml.insert(xml.find("</Settings>"), "<Data>2024-05-01</Data>");
    WriteResultMatFile(Load(xml), matFile_);
    const std::vector<MatArray> variables = ReadMatFile(matFile_);
    const matvar_t* data = Field(Variable(variables, "Settings"), 0, "Data");
    ASSERT_NO_FATAL_FAILURE(ExpectArray(data, MAT_C_CHAR, 1, 10));
    EXPECT_EQ(Chars(data), u"2024-05-01");
    EXPECT_EQ(Doubles(Field(Variable(variables, "Spikes"), 0, "Data")), kSpike1);
}

TEST_F(MatWriterTest, FieldsWithMixedContentExportTheirWholeText) {
    struct Case {
        const char* content;
        matio_classes classType;
        std::size_t columns;
        std::u16string text;
    };
    // CDATA adds its text, while comments and processing instructions add nothing. "1<!--c-->2"
    // therefore joins to "12" and parses as one number. "<b/>" gives no text, so it becomes a 0 x
    // 0 double.
    const Case cases[] = {
        {"a<b/>c", MAT_C_CHAR, 2, u"ac"},
        {"left <i>ear</i> only", MAT_C_CHAR, 13, u"left ear only"},
        {"<![CDATA[x<]]>y<!--note--><?pi z?>", MAT_C_CHAR, 3, u"x<y"},
        {"1<!--c-->2", MAT_C_DOUBLE, 1, u""},  // the text 12
        {"<b/>", MAT_C_DOUBLE, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        pugi::xml_document document;
        const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
        ASSERT_TRUE(document.load_string((std::string("<S><Comment>") + c.content + "</Comment></S>").c_str(), options));
        const MatArray value = NodeFieldToMxArray(document.document_element(), "Comment");
        // A 0 x 0 result has zero rows, so the expected row count follows the column count.
        ASSERT_NO_FATAL_FAILURE(ExpectArray(value.get(), c.classType, c.columns == 0 ? 0 : 1, c.columns));
        if (c.classType == MAT_C_CHAR) {
            EXPECT_EQ(Chars(value.get()), c.text);
        } else if (c.columns == 1) {
            EXPECT_EQ(Doubles(value.get()), std::vector<double>{12});
        }
    }
}

TEST_F(MatWriterTest, RefusedDocumentsNameTheirFault) {
    const std::string full = ResultXml();
    // Cuts from the first opening tag through the next matching closing tag. The pair "<Spikes>"
    // and "</NonSelectedSpikes>" removes both spike lists at once.
    const auto without = [&](const std::string& open, const std::string& close) {
        std::string xml = full;
        const auto begin = xml.find(open);
        return xml.erase(begin, xml.find(close, begin) + close.size() - begin);
    };
    struct Case {
        std::string xml;
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {full, (folder_ / "missing" / "a.mat").string(),
         "Output directory " + (folder_ / "missing").string() + "/ does not exist"},
        {testing::TemplateXml(), matFile_, "file contains no result"},
        {without("<Settings>", "</Settings>"), matFile_, "file contains no Settings"},
        {without("<Parameters>", "</Parameters>"), matFile_, "file contains no Parameters"},
        {without("<AllStimuli>", "</AllStimuli>"), matFile_, "file contains no Stimuli"},
        {without("<Spikes>", "</NonSelectedSpikes>"), matFile_, "file contains no Spikes"},
        {without("<Epoches>", "</Epoches>"), matFile_, "file contains no Epoches"},
        // A processing instruction of the right name is no element.
        {without("<Epoches>", "</Epoches>").replace(full.find("<Result>"), 8, "<Result><?Epoches x?>"), matFile_,
         "file contains no Epoches"},
        {ResultXml(SpikeXml(1, 1, kSpike1, "<a-b>1</a-b>")), matFile_,
         "error calling mxCreateStructArray: element 'a-b' is no MATLAB field name"},
        {ResultXml(SpikeXml(1, 1, kSpike1, "<Level>1</Level>")), matFile_,
         "error calling mxCreateStructArray: element 'Level' appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Before every case an older target is written. The test then demands that a refused
        // export leaves it byte for byte unchanged, with no temporary file beside it.
        WriteFile(matFile_, "older MAT file");
        EXPECT_EQ(ExportMessage(c.xml, c.file), c.message);
        EXPECT_EQ(ReadFile(matFile_), "older MAT file");
        EXPECT_TRUE(OtherFiles().empty());
    }
}

TEST_F(MatWriterTest, FailedWriteKeepsTheOlderFile) {
    WriteFile(matFile_, "older MAT file");
    const pugi::xml_node root = Load(ResultXml());
    // The child may write 4 KiB per file: every write after that fails with EFBIG.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ is ignored so that exceeding the limit makes write fail instead of killing the
        // child. The exit codes mean: 0 for an "Error writing" message, 2 for any other message,
        // and 1 for no error.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteResultMatFile(root, matFile_);
        } catch (const platform::VxError& e) {
            ::_exit(std::string(e.what()).find("Error writing") == 0 ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child failed after its file was created, so the older target must survive and unwinding
    // must have removed the temporary file.
    EXPECT_EQ(ReadFile(matFile_), "older MAT file");
    EXPECT_TRUE(OtherFiles().empty());
}

// True once the process holds a file open in the folder (the export's file, unnamed or not).
bool WritesInFolder(pid_t pid, const std::filesystem::path& folder) {
    // An error_code is used throughout, so a process that has already exited ends the scan instead
    // of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string link = std::filesystem::read_symlink(entry.path(), error).string();
        // The prefix ends in "/", so a sibling folder whose name starts the same does not count.
        if (!error && link.rfind(folder.string() + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

// 20000 spikes make the export long enough to be interrupted mid-write. The parent waits up to 60
// seconds for the child to hold a file in the folder, then signals it. Even SIGKILL, which runs no
// destructor, must leave the older file intact and no other file.
TEST_F(MatWriterTest, KilledExportLeavesNoDebris) {
    std::string spikes;
    for (int i = 0; i < 20000; ++i) {
        spikes += SpikeXml(1, 1, kSpike1);
    }
    const pugi::xml_node root = Load(ResultXml(spikes));
    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        WriteFile(matFile_, "older MAT file");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The default action is restored so that each signal terminates the child. WIFSIGNALED
            // and WTERMSIG then prove it died by that signal rather than finishing.
            std::signal(signal, SIG_DFL);
            WriteResultMatFile(root, matFile_);
            ::_exit(0);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!WritesInFolder(child, folder_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Killed while writing: the older file is untouched and nothing else is left.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadFile(matFile_), "older MAT file");
        EXPECT_TRUE(OtherFiles().empty());
    }
}

TEST_F(MatWriterTest, SuccessfulExportReplacesTheOlderFile) {
    WriteFile(matFile_, "older MAT file");
    WriteResultMatFile(Load(ResultXml()), matFile_);
    // Seven variables: Settings, Parameters, StimulusSequence, Stimuli, Spikes, NonSelectedSpikes
    // and Epoches.
    EXPECT_EQ(ReadMatFile(matFile_).size(), 7u);
    EXPECT_TRUE(OtherFiles().empty());
}

// The variables of a MAT file after its header, which holds the time it was made.
std::string Variables(const std::string& path) { return ReadFile(path).substr(128); }

// The reference is written by matio in one call. The pieced writes must then match it byte for
// byte after the 128-byte header. Piece sizes 1, 3 and 7 cover single elements, an uneven last
// piece (3 + 3 + 1) and the whole array in one piece. Rows of i % 4 values include empty ones.
TEST_F(MatWriterTest, StructWrittenInPiecesHasTheBytesOfTheWholeStruct) {
    const std::vector<std::string> names = {"Time", "Name", "Data"};
    // Element i: a number, a text of i characters (short texts are stored in the compact form) and a row.
    auto element = [](MatArray& array, std::size_t at, std::size_t i) {
        const std::vector<double> row(i % 4, 0.5 * static_cast<double>(i));
        SetFieldByNumber(*array, at, 0, CreateDoubleMatrix(1, 1, std::vector<double>{static_cast<double>(i)}));
        SetFieldByNumber(*array, at, 1, CreateString(std::string(i, 'x')));
        SetFieldByNumber(*array, at, 2, CreateDoubleMatrix(1, row.size(), row));
    };
    constexpr std::size_t kCount = 7;
    MatArray whole = CreateStructArray(kCount, names);
    for (std::size_t i = 0; i < kCount; ++i) element(whole, i, i);
    const std::string reference = (folder_ / "whole.mat").string();
    // The reference: matio writes the whole struct itself.
    whole->name = ::strdup("Spikes");
    mat_t* mat = Mat_CreateVer(reference.c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_NE(mat, nullptr);
    ASSERT_EQ(Mat_VarWrite(mat, whole.get(), MAT_COMPRESSION_NONE), 0);
    ASSERT_EQ(Mat_Close(mat), 0);
    for (const std::size_t piece : {1u, 3u, 7u}) {
        SCOPED_TRACE(piece);
        // Each round reopens matFile_, which MatFile truncates, so earlier rounds leave nothing
        // behind.
        MatFile file(matFile_, matFile_);
        file.BeginPieces("Spikes");
        for (std::size_t first = 0; first < kCount; first += piece) {
            const std::size_t n = std::min(piece, kCount - first);
            MatArray part = CreateStructArray(n, names);
            for (std::size_t i = 0; i < n; ++i) element(part, i, first + i);
            file.PutPiece(*part);
        }
        file.EndPieces();
        // A variable begun without pieces writes nothing.
        file.BeginPieces("Nothing");
        file.EndPieces();
        file.Close();
        EXPECT_EQ(Variables(matFile_), Variables(reference));
    }
}

TEST_F(MatWriterTest, ExportOfTheTextReadInPiecesEqualsTheExportOfTheTree) {
    std::string spikes;
    // Spikes alternate their groups, channels and data, so a misordered or misfielded piece
    // changes the bytes.
    for (int i = 0; i < 2500; ++i) spikes += SpikeXml(i % 3 + 1, i % 2 + 1, i % 2 ? kSpike1 : kSpike2);
    // The second document has no spikes, so the empty piece path must also match the tree export.
    for (const std::string& xml : {ResultXml(spikes), ResultXml("<!-- none -->")}) {
        WriteResultMatFile(Load(xml), matFile_);
        const std::string tree = Variables(matFile_);
        PiecewiseXml document(ResultListPaths());
        ASSERT_TRUE(document.LoadText(xml, kResultParseOptions));
        // IsWhole being false shows that the spike lists really were held back, so the piecewise
        // path is exercised.
        ASSERT_FALSE(document.IsWhole());
        const std::string pieces = (folder_ / "pieces.mat").string();
        WriteResultMatFile(document, pieces);
        EXPECT_EQ(Variables(pieces), tree);
    }
}

TEST_F(MatWriterTest, OversizedVariableIsRefusedByName) {
    const std::string path = (folder_ / "big.mat").string();
    // The limit is 1000 bytes. Ten doubles are 80 data bytes and fit; 200 doubles are 1600 bytes
    // and exceed it.
    MatFile file(path, path, 1000);
    const std::vector<double> small(10, 1.0);
    const std::vector<double> large(200, 1.0);
    // The small variable is written first, so the refusal must also work in a file that already
    // holds data.
    file.PutVariable("small", *CreateDoubleMatrix(1, small.size(), small));
    try {
        file.PutVariable("large", *CreateDoubleMatrix(1, large.size(), large));
        FAIL() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Variable 'large' is too large for MAT file '" + path + "'");
    }
}

}  // namespace
}  // namespace vorlix::common
