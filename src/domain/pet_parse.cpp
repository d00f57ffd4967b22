// parsePet: the single gate every pet package passes. Strict: the first broken rule ends
// the parse with one message; there is no partial result and no repair.

#include "domain/pet.h"

#include "core/json.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kibbo {
namespace {

// Tags past the third are still checked by readTags and only then dropped: five good words keep
// the first three, while a blank fifth fails the whole parse.
constexpr std::size_t kMaxTags = 3;
// Bounds of the text form of a non-string value inside a message. The value may be
// nested arbitrarily deep (a recursive dump could exhaust the stack) or be huge.
constexpr int kTextFormDepth = 8;
constexpr std::size_t kTextFormBytes = 200;

// A pet.json is three levels deep. Deeper texts are refused before the JSON library sees
// them: it copies an object's earlier members recursively when the object grows, so a
// hostile nesting would exhaust the stack.
constexpr int kMaxNesting = 64;

// Being [[noreturn]], this lets a function such as readWalkFacing end in a call to it without a
// return statement.
[[noreturn]] void fail(std::string message) {
    throw FormatError(message);
}

[[noreturn]] void failMissing(std::string_view key) {
    fail("pet.json \"" + std::string(key) + "\" is missing or has the wrong type");
}

// Recursion is bounded by depth and output by size. The outermost value has depth 0, so a
// non-empty container at depth 8 is written as its brackets around "…" and its members are not
// visited. The size is tested before a value is written, so one long string can overshoot the
// limit; textForm makes the final cut.
void appendBounded(const Json& value, std::string& out, int depth) {
    if (out.size() > kTextFormBytes) {
        return;
    }
    if (!value.is_structured()) {
        // The replace handler keeps dump from throwing on invalid UTF-8, which would send the
        // caller a different exception in place of the FormatError being built.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    const bool object = value.is_object();
    out += object ? '{' : '[';
    if (depth >= kTextFormDepth && !value.empty()) {
        out += "…";
    } else {
        bool first = true;
        // The size test here also ends the walk over a wide container: a list of a million numbers
        // stops soon after 200 bytes.
        for (auto it = value.begin(); it != value.end() && out.size() <= kTextFormBytes; ++it) {
            if (!first) {
                out += ',';
            }
            first = false;
            if (object) {
                // Wrapping the key in a Json value gets it quoted and escaped like any other
                // string.
                out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
                out += ':';
            }
            appendBounded(it.value(), out, depth + 1);
        }
    }
    out += object ? '}' : ']';
}

// The plain text form of a value inside a message: a string as it is, anything else as
// compact JSON, cut short when it is deep or long.
std::string textForm(const Json& value) {
    // A string skips the byte limit and goes into the message whole.
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    std::string out;
    appendBounded(value, out, 0);
    cutAtCharBoundary(out, kTextFormBytes);
    return out;
}

// The name is later joined to the package folder with "/", so separators of either kind are
// refused. ".." is refused anywhere in the name, which also rules out "a..b.png".
bool isBareFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Keys become file names such as "<key>.mp4", so with only a-z and "_" allowed a key cannot hold a
// slash or a dot. Digits, capitals and "-" are refused too.
bool isActionKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(),
                                       [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// An explicit null counts as present here and is turned down by the caller's own type check. The
// reference points into `object` and lives no longer than it does.
const Json& required(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        failMissing(key);
    }
    return *value;
}

const std::string& requiredString(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_string()) {
        failMissing(key);
    }
    return value.get_ref<const std::string&>();
}

// Absent and null are the same: the default applies.
const Json* optionalMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

void readSchema(const Json& object) {
    const Json& schema = required(object, "schema");
    // Integers only: 1.0 is a real and has the wrong type.
    if (!schema.is_number_integer()) {
        failMissing("schema");
    }
    // The library keeps signed and unsigned integers apart. Each is compared at its full 64-bit
    // width, so 4294967297 is not narrowed to 1 and accepted.
    if (!(schema.is_number_unsigned() ? schema.get<std::uint64_t>() == 1
                                      : schema.get<std::int64_t>() == 1)) {
        fail("pet.json schema must be 1");
    }
}

std::optional<std::string> readCard(const Json& object) {
    const Json* card = optionalMember(object, "card");
    if (card == nullptr) {
        return std::nullopt;
    }
    // The type test must come first, because get_ref throws the library's own exception when the
    // value is not a string.
    if (!card->is_string() || !isBareFileName(card->get_ref<const std::string&>())) {
        fail("card must be a bare file name, got \"" + textForm(*card) + "\"");
    }
    return card->get<std::string>();
}

std::vector<std::string> readTags(const Json& object) {
    const Json* tags = optionalMember(object, "tags");
    if (tags == nullptr) {
        return {};
    }
    if (!tags->is_array()) {
        fail("tags must be a list of words");
    }
    std::vector<std::string> kept;
    for (const Json& tag : *tags) {
        // This check runs before the count limit below, so the surplus tags are validated as well.
        if (!tag.is_string() || isBlank(tag.get_ref<const std::string&>())) {
            fail("tags must be a list of words");
        }
        if (kept.size() < kMaxTags) {
            kept.push_back(tag.get<std::string>());
        }
    }
    return kept;
}

// Keeps the file's order, which Pet::missingFiles later reports in. An empty list passes the loop
// but fails the final test for "stand".
std::vector<std::string> readActions(const Json& object) {
    const Json& actions = required(object, "actions");
    if (!actions.is_array()) {
        failMissing("actions");
    }
    std::vector<std::string> keys;
    for (const Json& action : actions) {
        if (!action.is_string() || !isActionKey(action.get_ref<const std::string&>())) {
            fail("bad action key " + textForm(action));
        }
        const auto& key = action.get_ref<const std::string&>();
        // A linear search of the keys kept so far, so the second occurrence is the one that fails:
        // "stand", "walk", "stand" stops at the third entry.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            fail("duplicate action " + key);
        }
        keys.push_back(key);
    }
    if (std::find(keys.begin(), keys.end(), "stand") == keys.end()) {
        fail("actions must include stand");
    }
    return keys;
}

Facing readWalkFacing(const Json& object) {
    const Json* facing = optionalMember(object, "walkFacing");
    // Comparing a Json value with a string is simply unequal for another type, so 5 or "Right"
    // matches neither side and reaches the failure at the end.
    if (facing == nullptr || *facing == "right") {
        return Facing::right;
    }
    if (*facing == "left") {
        return Facing::left;
    }
    fail("walkFacing must be left or right, got " + textForm(*facing));
}

std::vector<PetVoice> readVoices(const Json& object) {
    const Json* voices = optionalMember(object, "voices");
    if (voices == nullptr) {
        return {};
    }
    if (!voices->is_array()) {
        fail("voices must be a list");
    }
    std::vector<PetVoice> result;
    for (const Json& element : *voices) {
        // member() reads a non-object as having no members.
        std::optional<std::string> id = readString(element, "id");
        // The id is settled before the name because the later messages quote it.
        if (!id || !isValidPetId(*id)) {
            fail("bad voice id in " + textForm(element));
        }
        std::optional<std::string> name = readString(element, "name");
        if (!name || isBlank(*name)) {
            fail("voice " + *id + " has no name");
        }
        // Only ids have to be unique, as they name the voice folders; two voices may share a
        // display name.
        if (std::any_of(result.begin(), result.end(),
                        [&](const PetVoice& earlier) { return earlier.id == *id; })) {
            fail("duplicate voice " + *id);
        }
        // The moves come last, since the messages above still read *id.
        result.push_back(PetVoice{std::move(*id), std::move(*name)});
    }
    return result;
}

}  // namespace

static bool isWhiteSpace(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// The loop has no increment of its own: nextCodePoint moves `i` past the character it reads. Empty
// text never enters the loop and counts as blank.
bool isBlank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (!isWhiteSpace(nextCodePoint(s, i))) {
            return false;
        }
    }
    return true;
}

// The order of the steps decides which message a package with several faults gets: nesting,
// syntax, schema, then the fields in the order read below. Nesting has to be measured on the raw
// text, before parseJson builds anything from it.
Pet parsePet(std::string_view text, std::string dir) {
    if (jsonNestsDeeperThan(text, kMaxNesting)) {
        fail("pet.json is not JSON: nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    std::string error;
    std::optional<Json> parsed = parseJson(text, &error);
    if (!parsed) {
        fail("pet.json is not JSON: " + validUtf8(error));
    }
    const Json& object = *parsed;
    if (!object.is_object()) {
        fail("pet.json must be an object");
    }

    readSchema(object);

    Pet pet;
    pet.id = requiredString(object, "id");
    if (!isValidPetId(pet.id)) {
        fail("bad pet id \"" + pet.id + "\"");
    }
    pet.name = requiredString(object, "name");
    if (isBlank(pet.name)) {
        fail("pet name is empty");
    }
    std::optional<Species> species = speciesNamed(requiredString(object, "species"));
    if (!species) {
        fail("unknown species");
    }
    pet.species = *species;
    std::optional<PetOrigin> origin = originNamed(requiredString(object, "origin"));
    if (!origin) {
        fail("unknown origin");
    }
    pet.origin = *origin;
    // Unlike the id or the name, a blurb that readString cannot supply becomes empty text and does
    // not end the parse.
    pet.blurb = readString(object, "blurb").value_or("");
    pet.cover = requiredString(object, "cover");
    if (!isBareFileName(pet.cover)) {
        fail("cover must be a bare file name, got \"" + pet.cover + "\"");
    }
    pet.card = readCard(object);
    pet.tags = readTags(object);
    pet.actions = readActions(object);
    pet.walkFacing = readWalkFacing(object);
    pet.voices = readVoices(object);
    // The folder is recorded exactly as given, without any check.
    pet.dir = std::move(dir);
    return pet;
}

}  // namespace kibbo
