/*
 * Checks how the text of a pet.json becomes a Pet, and with which message a bad one is refused.
 * Most tests start from one valid document, change a few keys, turn it back into text and hand
 * that to parsePet. Refusals are table-driven: one table breaks single keys, the other breaks the
 * text before keys matter. The remaining tests cover defaults, limits on nesting and message
 * length, and the helpers for action labels, looping and file paths.
 */
#include "domain/pet.h"

#include "core/json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {
namespace {

// Values differ from the defaults where that matters: walkFacing is left because a missing key
// gives right. The spaces around some names and tags are there to show that they are kept.
Json validPetJson() {
    return Json::parse(R"({
        "schema": 1,
        "id": "shiba-2",
        "name": " Mochi ",
        "species": "dog",
        "origin": "builtin",
        "blurb": "A small dog.",
        "cover": "cover.png",
        "card": "card.png",
        "tags": ["cute", " calm ", "small"],
        "actions": ["stand", "walk", "act_cute"],
        "walkFacing": "left",
        "voices": [{"id": "warm", "name": "Warm "}, {"id": "v-2", "name": "Two"}]
    })");
}

// One change to the valid pet.json: the key gets the JSON literal, or is removed when
// the literal is empty.
struct Edit {
    std::string key;
    // Removal takes an empty optional, not an empty string, which Json::parse would reject. The
    // literal "null" is a third case: the key stays, with a null value.
    std::optional<std::string> literal;
};

// Each call starts from a fresh valid document, so edits never carry over from one case to the
// next.
std::string editedText(const std::vector<Edit>& edits) {
    Json pet = validPetJson();
    for (const Edit& edit : edits) {
        if (edit.literal) {
            pet[edit.key] = Json::parse(*edit.literal);
        } else {
            pet.erase(edit.key);
        }
    }
    // Writing the document out requires valid UTF-8, so texts with broken bytes cannot be made
    // this way and are given as raw strings further down.
    return pet.dump();
}

// Returns a fixed marker when parsing succeeds, so a wrongly accepted text shows up as a plain
// mismatch. Only FormatError is caught; an exception of another type escapes and fails the test.
std::string parseError(std::string_view text) {
    try {
        parsePet(text, "/pets/p");
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(parsed)";
}

// The message is compared whole, so a change of wording in the parser has to be made here too.
struct RefusedCase {
    const char* name;
    std::vector<Edit> edits;
    std::string message;
};

class PetRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(PetRefused, FailsWithItsMessage) {
    EXPECT_EQ(parseError(editedText(GetParam().edits)), GetParam().message);
}

// Required keys share this message whether they are absent, null or of another type.
std::string missing(const std::string& key) {
    return "pet.json \"" + key + "\" is missing or has the wrong type";
}

// Where a row breaks two rules, its message shows which check comes first: schema before id, name
// before species, a bad action key before a later duplicate, an empty voice name before a repeated
// id. The schema must be an integer, so 1.0 has the wrong type, while -1 and 18446744073709551615
// are integers with the wrong value. Optional keys differ from required ones: a wrong type gets
// the message of their own rule, often with the value as JSON, so a card of 5 is reported as "5".
const RefusedCase kRefused[] = {
    {"SchemaAbsent", {{"schema", std::nullopt}}, missing("schema")},
    {"SchemaTwo", {{"schema", "2"}}, "pet.json schema must be 1"},
    {"SchemaNegative", {{"schema", "-1"}}, "pet.json schema must be 1"},
    {"SchemaBeyondInt64", {{"schema", "18446744073709551615"}}, "pet.json schema must be 1"},
    {"SchemaAsString", {{"schema", "\"1\""}}, missing("schema")},
    {"SchemaWithFraction", {{"schema", "1.0"}}, missing("schema")},
    {"SchemaNull", {{"schema", "null"}}, missing("schema")},
    {"SchemaCheckedBeforeId", {{"schema", "2"}, {"id", std::nullopt}}, "pet.json schema must be 1"},
    {"IdAbsent", {{"id", std::nullopt}}, missing("id")},
    {"IdNumber", {{"id", "7"}}, missing("id")},
    {"IdUpperCase", {{"id", "\"Shiba\""}}, "bad pet id \"Shiba\""},
    {"IdDot", {{"id", "\"a.b\""}}, "bad pet id \"a.b\""},
    {"IdUnderscore", {{"id", "\"a_b\""}}, "bad pet id \"a_b\""},
    {"IdTrailingNewline", {{"id", "\"ab\\n\""}}, "bad pet id \"ab\n\""},
    {"IdEmpty", {{"id", "\"\""}}, "bad pet id \"\""},
    {"IdNonAscii", {{"id", "\"caf\u00e9\""}}, "bad pet id \"caf\u00e9\""},
    {"NameAbsent", {{"name", std::nullopt}}, missing("name")},
    {"NameEmpty", {{"name", "\"\""}}, "pet name is empty"},
    {"NameOnlySpaces", {{"name", "\"  \\t \""}}, "pet name is empty"},
    {"NameOnlyIdeographicSpace", {{"name", "\"\u3000\""}}, "pet name is empty"},
    {"NameCheckedBeforeSpecies", {{"name", "\" \""}, {"species", "\"fish\""}}, "pet name is empty"},
    {"SpeciesCapitalised", {{"species", "\"Dog\""}}, "unknown species"},
    {"SpeciesUnknown", {{"species", "\"fish\""}}, "unknown species"},
    {"SpeciesNumber", {{"species", "1"}}, missing("species")},
    {"OriginUnknown", {{"origin", "\"store\""}}, "unknown origin"},
    {"OriginAbsent", {{"origin", std::nullopt}}, missing("origin")},
    {"CoverAbsent", {{"cover", std::nullopt}}, missing("cover")},
    {"CoverNull", {{"cover", "null"}}, missing("cover")},
    {"CoverWithSlash",
     {{"cover", "\"img/cover.png\""}},
     "cover must be a bare file name, got \"img/cover.png\""},
    {"CoverWithBackslash",
     {{"cover", "\"img\\\\cover.png\""}},
     "cover must be a bare file name, got \"img\\cover.png\""},
    {"CoverParent", {{"cover", "\"..\""}}, "cover must be a bare file name, got \"..\""},
    {"CoverWithTwoDots",
     {{"cover", "\"a..png\""}},
     "cover must be a bare file name, got \"a..png\""},
    {"CoverEmpty", {{"cover", "\"\""}}, "cover must be a bare file name, got \"\""},
    {"CardNumber", {{"card", "5"}}, "card must be a bare file name, got \"5\""},
    {"CardWithSlash",
     {{"card", "\"/etc/passwd\""}},
     "card must be a bare file name, got \"/etc/passwd\""},
    {"CardObject",
     {{"card", R"({"a":[1,true]})"}},
     R"(card must be a bare file name, got "{"a":[1,true]}")"},
    {"TagsBlankElement", {{"tags", R"(["cute", " "])"}}, "tags must be a list of words"},
    {"TagsNumberElement", {{"tags", "[1]"}}, "tags must be a list of words"},
    {"TagsNotAList", {{"tags", "\"cute\""}}, "tags must be a list of words"},
    {"TagsBlankBeyondThree", {{"tags", R"(["a","b","c",""])"}}, "tags must be a list of words"},
    {"ActionsAbsent", {{"actions", std::nullopt}}, missing("actions")},
    {"ActionsObject", {{"actions", "{}"}}, missing("actions")},
    {"ActionsEmpty", {{"actions", "[]"}}, "actions must include stand"},
    {"ActionsWithoutStand", {{"actions", R"(["walk"])"}}, "actions must include stand"},
    {"ActionsStandTwice", {{"actions", R"(["stand","stand"])"}}, "duplicate action stand"},
    {"ActionKeyCapital", {{"actions", R"(["stand","Walk"])"}}, "bad action key Walk"},
    {"ActionKeyDigit", {{"actions", R"(["stand","walk2"])"}}, "bad action key walk2"},
    {"ActionKeyHyphen", {{"actions", R"(["stand","lick-paw"])"}}, "bad action key lick-paw"},
    {"ActionKeyEmpty", {{"actions", R"(["stand",""])"}}, "bad action key "},
    {"ActionKeyNumber", {{"actions", R"(["stand",5])"}}, "bad action key 5"},
    {"ActionKeyNull", {{"actions", R"(["stand",null])"}}, "bad action key null"},
    {"ActionBadKeyBeforeLaterDuplicate",
     {{"actions", R"(["stand","X","stand"])"}},
     "bad action key X"},
    {"WalkFacingUp", {{"walkFacing", "\"up\""}}, "walkFacing must be left or right, got up"},
    {"WalkFacingCapital",
     {{"walkFacing", "\"Left\""}},
     "walkFacing must be left or right, got Left"},
    {"WalkFacingNumber", {{"walkFacing", "1"}}, "walkFacing must be left or right, got 1"},
    {"VoicesObject", {{"voices", "{}"}}, "voices must be a list"},
    {"VoicesString", {{"voices", "\"warm\""}}, "voices must be a list"},
    {"VoiceNotAnObject", {{"voices", R"(["warm"])"}}, "bad voice id in warm"},
    {"VoiceIdUpperCase",
     {{"voices", R"([{"id":"Warm","name":"n"}])"}},
     R"(bad voice id in {"id":"Warm","name":"n"})"},
    {"VoiceIdNumber",
     {{"voices", R"([{"id":5,"name":"n"}])"}},
     R"(bad voice id in {"id":5,"name":"n"})"},
    {"VoiceIdAbsent", {{"voices", R"([{"name":"n"}])"}}, R"(bad voice id in {"name":"n"})"},
    {"VoiceNameAbsent", {{"voices", R"([{"id":"warm"}])"}}, "voice warm has no name"},
    {"VoiceNameBlank", {{"voices", R"([{"id":"warm","name":" "}])"}}, "voice warm has no name"},
    {"VoiceNameNumber", {{"voices", R"([{"id":"warm","name":3}])"}}, "voice warm has no name"},
    {"VoiceIdTwice",
     {{"voices", R"([{"id":"warm","name":"a"},{"id":"warm","name":"b"}])"}},
     "duplicate voice warm"},
    {"VoiceEmptyNameBeforeDuplicateId",
     {{"voices", R"([{"id":"warm","name":"a"},{"id":"warm","name":""}])"}},
     "voice warm has no name"},
};

// The name becomes part of the test name, so googletest needs it to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, PetRefused, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts that never get as far as the keys.
struct TextCase {
    const char* name;
    std::string text;
    // Only the beginning is compared, because for text that is not JSON a further detail follows
    // the colon.
    std::string messagePrefix;
};

class PetTextRefused : public testing::TestWithParam<TextCase> {};

TEST_P(PetTextRefused, FailsWithItsMessage) {
    std::string message = parseError(GetParam().text);
    EXPECT_TRUE(message.starts_with(GetParam().messagePrefix)) << message;
}

// The rows go through the stages in order: the text must be JSON, then the root must be an object,
// and only then are keys read. The empty object passes the first two and fails at the first key,
// schema.
const TextCase kTextRefused[] = {
    {"Empty", "", "pet.json is not JSON: "},
    {"Truncated", R"({"schema":1,)", "pet.json is not JSON: "},
    {"TrailingGarbage", R"({"schema":1} x)", "pet.json is not JSON: "},
    {"InvalidUtf8InString", "{\"name\":\"\xff\"}", "pet.json is not JSON: "},
    {"Array", "[]", "pet.json must be an object"},
    {"String", "\"pet\"", "pet.json must be an object"},
    {"Null", "null", "pet.json must be an object"},
    {"Number", "1", "pet.json must be an object"},
    {"EmptyObject", "{}", missing("schema")},
};

INSTANTIATE_TEST_SUITE_P(Text, PetTextRefused, testing::ValuesIn(kTextRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses the JSON writer as the checker: dump throws a type_error when a string holds invalid UTF-8.
bool isValidUtf8(const std::string& s) {
    try {
        (void)Json(s).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

// An error message may quote the text it complains about, so broken bytes could leak into it. The
// samples are a cut-off sequence alone, an impossible byte before a bracket and a cut-off sequence
// inside a string.
TEST(PetParse, NotJsonMessageIsValidUtf8EvenWhenTheTextIsNot) {
    for (std::string text :
         {std::string("\xc3"), std::string("\xff{"), std::string("{\"a\":\"\xe2\x82\"}")}) {
        std::string message = parseError(text);
        EXPECT_TRUE(message.starts_with("pet.json is not JSON: ")) << message;
        EXPECT_TRUE(isValidUtf8(message)) << message;
    }
}

TEST(PetParse, ValidPackageYieldsEveryField) {
    Pet pet = parsePet(validPetJson().dump(), "/pets/shiba");
    EXPECT_EQ(pet.id, "shiba-2");
    // Blankness is judged without the outer spaces, but the stored name keeps them; the same goes
    // for voice names and tags.
    EXPECT_EQ(pet.name, " Mochi ");
    EXPECT_EQ(pet.species, Species::dog);
    EXPECT_EQ(pet.origin, PetOrigin::builtin);
    EXPECT_EQ(pet.blurb, "A small dog.");
    // The folder comes from the second argument, not from the document.
    EXPECT_EQ(pet.dir, "/pets/shiba");
    EXPECT_EQ(pet.cover, "cover.png");
    EXPECT_EQ(pet.actions, (std::vector<std::string>{"stand", "walk", "act_cute"}));
    EXPECT_EQ(pet.walkFacing, Facing::left);
    EXPECT_EQ(pet.voices, (std::vector<PetVoice>{{"warm", "Warm "}, {"v-2", "Two"}}));
    EXPECT_EQ(pet.card, "card.png");
    EXPECT_EQ(pet.tags, (std::vector<std::string>{"cute", " calm ", "small"}));
}

TEST(PetParse, OptionalKeysTakeTheirDefaults) {
    Pet pet = parsePet(editedText({{"blurb", std::nullopt},
                                   {"card", std::nullopt},
                                   {"tags", std::nullopt},
                                   {"walkFacing", std::nullopt},
                                   {"voices", std::nullopt}}),
                       "d");
    EXPECT_EQ(pet.blurb, "");
    EXPECT_EQ(pet.card, std::nullopt);
    EXPECT_TRUE(pet.tags.empty());
    EXPECT_EQ(pet.walkFacing, Facing::right);
    EXPECT_TRUE(pet.voices.empty());
}

// For these keys null means the same as absent. It does not for a required key: a null cover is
// refused.
TEST(PetParse, NullOptionalKeysTakeTheirDefaults) {
    Pet pet = parsePet(
        editedText(
            {{"card", "null"}, {"tags", "null"}, {"walkFacing", "null"}, {"voices", "null"}}),
        "d");
    EXPECT_EQ(pet.card, std::nullopt);
    EXPECT_TRUE(pet.tags.empty());
    EXPECT_EQ(pet.walkFacing, Facing::right);
    EXPECT_TRUE(pet.voices.empty());
}

// The blurb is more lenient than the other optional keys, where a wrong type is an error.
TEST(PetParse, BlurbOfAnotherTypeIsEmptyNotAnError) {
    EXPECT_EQ(parsePet(editedText({{"blurb", "[1]"}}), "d").blurb, "");
}

TEST(PetParse, IdMayBeginAndEndWithAHyphen) {
    EXPECT_EQ(parsePet(editedText({{"id", "\"-a1-\""}}), "d").id, "-a1-");
}

// Surplus tags are dropped, but they are still checked: a blank fourth tag has the whole document
// refused.
TEST(PetParse, OnlyTheFirstThreeTagsAreKept) {
    Pet pet = parsePet(editedText({{"tags", R"(["a","b","c","d"])"}}), "d");
    EXPECT_EQ(pet.tags, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(PetParse, UnknownKeysAreIgnored) {
    EXPECT_EQ(parsePet(editedText({{"extra", R"({"x":[1]})"}}), "d").id, "shiba-2");
}

// A value nested far deeper than any stack could recurse through.
std::string deeplyNested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(PetParse, NestingFarDeeperThanAPetNeedsIsRefused) {
    std::string text = validPetJson().dump();
    // The 10 is the length of "card.png" with its two quotes. The brackets are spliced into the
    // text, so the test never has to build a Json value of that depth itself.
    text.replace(text.find("\"card.png\""), 10, deeplyNested(200000));
    // The brackets are balanced, so it is the depth limit that refuses this text, under the same
    // prefix as broken JSON.
    EXPECT_EQ(parseError(text), "pet.json is not JSON: nested deeper than 64 levels");
    // Brackets inside strings do not count.
    Json pet = validPetJson();
    // The value ends in a backslash, a quote and a bracket, which dump writes with escapes.
    // Counting depth must follow the escapes, or it would take the quote for the end of the
    // string.
    pet["blurb"] = deeplyNested(1000) + "\\\"[";
    EXPECT_EQ(parsePet(pet.dump(), "d").blurb, pet["blurb"]);
}

TEST(PetParse, NestedOrLongValuesInMessagesAreCutShort) {
    std::string text = validPetJson().dump();
    // Sixty lists inside the outer object make 61 levels, below the limit of 64, so the text gets
    // through to the card check and its message.
    text.replace(text.find("\"card.png\""), 10, deeplyNested(60));
    std::string message = parseError(text);
    EXPECT_TRUE(message.starts_with("card must be a bare file name, got \"[[[[")) << message;
    EXPECT_LT(message.size(), 300U);

    Json pet = validPetJson();
    pet["walkFacing"] = Json::array();
    // Written out in full, this list would take more than 500,000 characters; the message may show
    // only its beginning.
    for (int i = 0; i < 100000; ++i) {
        pet["walkFacing"].push_back(i);
    }
    message = parseError(pet.dump());
    EXPECT_TRUE(message.starts_with("walkFacing must be left or right, got [0,1,2,")) << message;
    EXPECT_LT(message.size(), 300U);

    pet = validPetJson();
    // Only the capital at the very end makes this id bad, so the check must read all of it
    // although the message stops much earlier.
    pet["voices"] = Json::array({Json::object({{"id", std::string(100000, 'x') + "X"}})});
    message = parseError(pet.dump());
    EXPECT_TRUE(message.starts_with("bad voice id in {\"id\":\"xxx")) << message;
    EXPECT_LT(message.size(), 300U);
}

TEST(PetParse, HugeTextParses) {
    Json pet = validPetJson();
    // This is 2,097,152 characters: a long value is no error in itself, and it must arrive uncut,
    // unlike values quoted in messages.
    pet["blurb"] = std::string(2 << 20, 'b');
    EXPECT_EQ(parsePet(pet.dump(), "d").blurb.size(), std::size_t{2} << 20);
}

TEST(PetActions, LoopingActions) {
    for (std::string key : {"stand", "walk", "sleep"}) {
        EXPECT_TRUE(isLooping(key)) << key;
    }
    // Keys are matched exactly, so "Stand" does not loop although "stand" does, and unknown or
    // empty keys count as not looping.
    for (std::string key : {"run", "feed", "", "Stand", "dance"}) {
        EXPECT_FALSE(isLooping(key)) << key;
    }
}

TEST(PetActions, LabelsFallBackToTheKey) {
    EXPECT_EQ(labelFor("stand"), "待机");
    EXPECT_EQ(labelFor("lick_paw"), "舔爪子");
    EXPECT_EQ(labelFor("talk"), "说话");
    // A key without a label is returned unchanged, so an unknown action still has something to
    // show.
    EXPECT_EQ(labelFor("juggle"), "juggle");
    EXPECT_EQ(labelFor(""), "");
}

TEST(PetActions, FilePathsJoinWithASlash) {
    Pet pet = parsePet(validPetJson().dump(), "/pets/shiba");
    EXPECT_EQ(pet.coverFile(), "/pets/shiba/cover.png");
    EXPECT_EQ(pet.cardFile(), "/pets/shiba/card.png");
    // The path is built from the key alone: "juggle" is not among the actions of this pet and
    // still gets one, so a path does not mean that the clip exists.
    EXPECT_EQ(pet.actionFile("juggle"), "/pets/shiba/juggle.mp4");
    pet.card.reset();
    EXPECT_EQ(pet.cardFile(), std::nullopt);
}

}  // namespace
}  // namespace kibbo
