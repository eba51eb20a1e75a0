// Kept text widths: a text asked for again has the width it has now, whatever happened to its storage between.
#include "platform/chart/TextWidths.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

// Each row measures one text, changes it or its storage, and then checks that the kept width
// matches a fresh QFontMetrics measurement.
TEST(TextWidths, ATextAskedForAgainHasTheWidthItHasNow) {
    const QFont font;
    const QFontMetrics metrics(font);
    struct Row {
        const char* what;
        // Asks for a text's width, changes the text and asks again.
        std::function<void(TextWidths&, const QFontMetrics&)> check;
    };
    const Row rows[] = {
        {"the same string again", [](TextWidths& widths, const QFontMetrics& m) {
             const QString text = "12.5";
             // The first call puts the text's width in the store; the second must answer the same
             // value.
             widths.width(m, text);
             EXPECT_EQ(widths.width(m, text), m.horizontalAdvance("12.5"));
         }},
        {"a string changed in place, its text measured before", [](TextWidths& widths, const QFontMetrics& m) {
             // A separate "iiii" is measured first, so the store already holds a width for that
             // text before `text` is changed in place.
             widths.width(m, QString("iiii"));
             QString text = "iiii";
             widths.width(m, text);
             // fill rewrites the characters of the same string and keeps its length at 4. A width
             // kept for "iiii" would be wrong for "WWWW" wherever 'i' and 'W' differ in width.
             text.fill(QChar('W'));
             EXPECT_EQ(widths.width(m, text), m.horizontalAdvance("WWWW"));
         }},
        {"raw characters changed under the string", [](TextWidths& widths, const QFontMetrics& m) {
             std::array<QChar, 4> characters{QChar('i'), QChar('i'), QChar('i'), QChar('i')};
             // QString::fromRawData uses the array without copying, so filling `characters` below
             // changes what `text` reads while the QString object stays the same.
             const QString text = QString::fromRawData(characters.data(), 4);
             widths.width(m, text);
             characters.fill(QChar('W'));
             EXPECT_EQ(widths.width(m, text), m.horizontalAdvance("WWWW"));
         }},
        {"many strings made and dropped in turn", [](TextWidths& widths, const QFontMetrics& m) {
             // 3000 strings of lengths 1 to 7, alternating 'i' and 'W', are each made and dropped
             // within one turn, so one string's storage may serve the next with different text.
             for (int k = 0; k < 3000; ++k) {
                 const QString text = QString(k % 7 + 1, k % 2 == 0 ? QChar('i') : QChar('W'));
                 // ASSERT_EQ only ends this lambda on failure; the streamed k names the turn that
                 // failed.
                 ASSERT_EQ(widths.width(m, text), m.horizontalAdvance(text)) << k;
             }
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own TextWidths, so widths kept by one row cannot answer another's.
        TextWidths widths(font.key(), 0);
        row.check(widths, metrics);
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
