/*
 * Fixes the rules for parsing JSON text and for reading typed values out of it. parseJson gives
 * either a value or nothing plus an error text; the readers then take a member by key and give an
 * empty optional or a null pointer when it is absent or of another type. The kind of a number
 * follows from how it was written, so 1 and 1.0 are different to the strict readers. The helper
 * parsed() does the parsing for most tests, so that they can turn to the readers at once.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kibbo {
namespace {

Json parsed(std::string_view text) {
    auto value = parseJson(text);
    // A failure here doesn't stop the test: it goes on with a null value, which the readers treat
    // as having no members.
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Json());
}

TEST(JsonReaders, IntegerAndRealAreToldApartByHowTheyWereWritten) {
    Json j = parsed(R"({"one":1,"oneReal":1.0,"exp":1e3,"neg":-3,"half":-0.5,"zero":0})");
    EXPECT_EQ(readInt(j, "one"), 1);
    EXPECT_EQ(readInt(j, "neg"), -3);
    EXPECT_EQ(readInt(j, "zero"), 0);
    EXPECT_EQ(readInt(j, "oneReal"), std::nullopt);
    // An exponent makes a real of it: 1e3 is 1000 but no integer, and the strict reader below
    // gives 1000.0.
    EXPECT_EQ(readInt(j, "exp"), std::nullopt);
    EXPECT_EQ(readInt(j, "half"), std::nullopt);

    // Strictness works in both directions: an integer isn't widened to a real here, while readReal
    // does accept it.
    EXPECT_EQ(readStrictReal(j, "one"), std::nullopt);
    EXPECT_EQ(readStrictReal(j, "oneReal"), 1.0);
    EXPECT_EQ(readStrictReal(j, "exp"), 1000.0);
    EXPECT_EQ(readStrictReal(j, "half"), -0.5);
}

TEST(JsonReaders, ReadRealAcceptsAnyNumber) {
    Json j = parsed(R"({"int":2,"neg":-7,"real":2.5,"text":"2"})");
    EXPECT_EQ(readReal(j, "int"), 2.0);
    EXPECT_EQ(readReal(j, "neg"), -7.0);
    EXPECT_EQ(readReal(j, "real"), 2.5);
    EXPECT_EQ(readReal(j, "text"), std::nullopt);
}

TEST(JsonReaders, ValuesBuiltInCodeKeepTheirKind) {
    EXPECT_EQ(asInt(Json(1)), 1);
    // Json stores 2u as an unsigned number, a kind of its own, and asInt has to accept that as
    // well as the signed one.
    EXPECT_EQ(asInt(Json(2u)), 2);
    EXPECT_EQ(asInt(Json(std::int64_t{-5})), -5);
    EXPECT_EQ(asInt(Json(1.0)), std::nullopt);
    EXPECT_EQ(asStrictReal(Json(1)), std::nullopt);
    EXPECT_EQ(asStrictReal(Json(1.0)), 1.0);
}

TEST(JsonReaders, IntegerLimits) {
    Json j = parsed(R"({"max":9223372036854775807,"min":-9223372036854775808,)"
                    R"("tooBig":18446744073709551615})");
    EXPECT_EQ(readInt(j, "max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(readInt(j, "min"), std::numeric_limits<std::int64_t>::min());
    // 18446744073709551615 is 2^64-1 and fits only an unsigned number, so it is refused rather
    // than wrapped to -1.
    EXPECT_EQ(readInt(j, "tooBig"), std::nullopt);
    // As a real the same number is accepted, rounded to the nearest double. value_or(0) turns an
    // empty result into an ordinary mismatch.
    EXPECT_DOUBLE_EQ(readReal(j, "tooBig").value_or(0), 18446744073709551615.0);
}

struct WrongTypeRow {
    const char* name;
    const char* json;
};

class JsonReadersWrongType : public ::testing::TestWithParam<WrongTypeRow> {};

// Every reader reads a value of another type as empty, and none throws.
TEST_P(JsonReadersWrongType, ReadsAsEmptyWithoutThrowing) {
    Json j = parsed(std::string(R"({"v":)") + GetParam().json + "}");
    const Json& v = j["v"];
    // Each condition leaves out the reader that fits the row's type. For the integer 1, readInt
    // and readReal are skipped, but readStrictReal must still come back empty.
    if (!v.is_number_integer()) {
        EXPECT_EQ(readInt(j, "v"), std::nullopt);
    }
    if (!v.is_number()) {
        EXPECT_EQ(readReal(j, "v"), std::nullopt);
    }
    if (!v.is_number_float()) {
        EXPECT_EQ(readStrictReal(j, "v"), std::nullopt);
    }
    if (!v.is_boolean()) {
        EXPECT_EQ(readBool(j, "v"), std::nullopt);
    }
    if (!v.is_string()) {
        EXPECT_EQ(readString(j, "v"), std::nullopt);
    }
    if (!v.is_object()) {
        EXPECT_EQ(readObject(j, "v"), nullptr);
    }
    if (!v.is_array()) {
        EXPECT_EQ(readArray(j, "v"), nullptr);
    }
    // member looks only at presence, so it finds the value in each row, the null one included.
    EXPECT_NE(member(j, "v"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonReadersWrongType,
    ::testing::Values(WrongTypeRow{"null", "null"}, WrongTypeRow{"boolTrue", "true"},
                      WrongTypeRow{"boolFalse", "false"}, WrongTypeRow{"integer", "1"},
                      WrongTypeRow{"real", "1.5"}, WrongTypeRow{"text", R"("1")"},
                      WrongTypeRow{"emptyText", R"("")"}, WrongTypeRow{"array", "[1]"},
                      WrongTypeRow{"object", R"({"a":1})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReaders, TypedValuesReadBack) {
    Json j = parsed(R"({"b":false,"s":"小白","o":{"x":1},"a":[1,2]})");
    EXPECT_EQ(readBool(j, "b"), false);
    EXPECT_EQ(readString(j, "s"), "小白");
    ASSERT_NE(readObject(j, "o"), nullptr);
    EXPECT_EQ(readInt(*readObject(j, "o"), "x"), 1);
    ASSERT_NE(readArray(j, "a"), nullptr);
    EXPECT_EQ(readArray(j, "a")->size(), 2u);
    EXPECT_EQ(asInt((*readArray(j, "a"))[1]), 2);
}

TEST(JsonReaders, AbsentAndNullReadAsEmptyButMemberTellsThemApart) {
    Json j = parsed(R"({"n":null})");
    EXPECT_EQ(readString(j, "n"), std::nullopt);
    EXPECT_EQ(readString(j, "absent"), std::nullopt);
    // Must stop the test on failure, because the next line dereferences the pointer.
    ASSERT_NE(member(j, "n"), nullptr);
    EXPECT_TRUE(member(j, "n")->is_null());
    EXPECT_EQ(member(j, "absent"), nullptr);
}

TEST(JsonReaders, ReadingMembersOfANonObjectIsEmpty) {
    // Looking up a key in a number, text or array would throw in the Json library itself; the
    // readers have to check for an object first.
    for (const Json& notObject : {Json(), Json(1), Json("a"), Json::array({1, 2})}) {
        EXPECT_EQ(member(notObject, "a"), nullptr);
        EXPECT_EQ(readInt(notObject, "a"), std::nullopt);
        EXPECT_EQ(readString(notObject, "a"), std::nullopt);
        EXPECT_EQ(readObject(notObject, "a"), nullptr);
        EXPECT_EQ(readArray(notObject, "a"), nullptr);
    }
}

TEST(ParseJson, KeepsKeysInTheirWrittenOrder) {
    Json j = parsed(R"({"zeta":1,"alpha":2,"mid":[true,null]})");
    EXPECT_EQ(j.dump(), R"({"zeta":1,"alpha":2,"mid":[true,null]})");
}

TEST(ParseJson, AcceptsAnyTopLevelValueWithSurroundingSpace) {
    EXPECT_EQ(asInt(parsed(" 7\n")), 7);
    EXPECT_EQ(asString(parsed(R"("x")")), "x");
    EXPECT_TRUE(parsed("[]").is_array());
}

TEST(ParseJson, BadTextGivesNoValueAndAReadableError) {
    // Several of these are accepted by lenient parsers: the trailing comma, single quotes, NaN and
    // the comment. The byte \xff is not valid UTF-8.
    for (std::string_view bad :
         {std::string_view(""), std::string_view("{"), std::string_view(R"({"a":1} x)"),
          std::string_view("[1,]"), std::string_view("{'a':1}"), std::string_view("NaN"),
          std::string_view("\"\xff\""), std::string_view("// c\n1")}) {
        std::string error;
        EXPECT_EQ(parseJson(bad, &error), std::nullopt) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        // The library starts its messages with this tag, so the error text must have it removed.
        EXPECT_FALSE(error.starts_with("[json.exception")) << error;
        EXPECT_EQ(parseJson(bad), std::nullopt) << bad;
    }
}

TEST(ParseJson, RefusesHostileNestingInsteadOfOverflowingTheStack) {
    // The brackets sit inside an object with another member after them, so the depth has to be
    // tracked throughout the text and not just at its start.
    std::string deep =
        "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"b\":1}";
    std::string error;
    EXPECT_FALSE(parseJson(deep, &error).has_value());
    EXPECT_EQ(error, "nested deeper than 256 levels");
    // Brackets inside strings do not count, and ordinary nesting parses.
    std::string fine = std::string(200, '[') + "\"[[[{\\\"\"" + std::string(200, ']');
    // The depth here is 200, below the limit of 256. The string holds an escaped quote, which must
    // not be taken for its end when brackets are counted.
    EXPECT_TRUE(parseJson(fine).has_value());
}

TEST(ParseJson, ErrorNamesWhereTheTextWentWrong) {
    std::string error;
    EXPECT_EQ(parseJson("{\"a\":tru}", &error), std::nullopt);
    // The line is fixed but the column is left open, so the test doesn't depend on which character
    // of "tru}" the parser stops at.
    EXPECT_TRUE(error.starts_with("parse error at line 1, column ")) << error;
}

TEST(JsonDump, IsCompactInInsertionOrderAndUtf8) {
    Json j;
    j["schema"] = 1;
    j["deviceId"] = "x";
    j["name"] = "小白";
    // By default dump() leaves non-ASCII text as it is and adds no spaces, so the result can be
    // compared byte for byte.
    EXPECT_EQ(j.dump(), "{\"schema\":1,\"deviceId\":\"x\",\"name\":\"小白\"}");
}

}  // namespace
}  // namespace kibbo
