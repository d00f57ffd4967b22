/*
 * Checks the library state, which records the current pet, the adopted ids in order and the pet
 * being prepared, and the functions around it. adopted and preparing yield a state that the tests
 * compare as a whole, so a side effect on another field would show. The state holds ids and no
 * pets; cardStatusFor judges one id against it, and adoptedPets looks its ids up in a list of
 * pets. The last tests cover the categories by which filterPets sorts out pets and people.
 */
#include "domain/library_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace kibbo {
namespace {

using Ids = std::vector<std::string>;

TEST(LibraryState, EmptyStateHasNothing) {
    LibraryState state;
    EXPECT_EQ(state.currentPetId(), std::nullopt);
    EXPECT_TRUE(state.adoptedPetIds().empty());
    EXPECT_EQ(state.preparingPetId(), std::nullopt);
}

TEST(LibraryState, AdoptingANewIdAppendsItAndMakesItTheCompanion) {
    // Three things happen in one step: b joins the end of the list, becomes the current pet and
    // stops being prepared.
    LibraryState state = LibraryState("a", {"a"}, "b").adopted("b");
    EXPECT_EQ(state, LibraryState("b", {"a", "b"}, std::nullopt));
}

TEST(LibraryState, AdoptingAnAdoptedIdKeepsTheListAndClearsPreparing) {
    // a keeps its first place in the list; adopting again neither moves nor repeats the id, which
    // matters because the order counts in equality and in adoptedPets.
    LibraryState state = LibraryState("b", {"a", "b", "c"}, "a").adopted("a");
    EXPECT_EQ(state, LibraryState("a", {"a", "b", "c"}, std::nullopt));
}

TEST(LibraryState, PreparingChangesOnlyThePreparingPet) {
    LibraryState state("a", {"a"});
    EXPECT_EQ(state.preparing("b"), LibraryState("a", {"a"}, "b"));
    EXPECT_EQ(state.preparing("b").preparing(std::nullopt), state);
}

TEST(LibraryState, IsAdopted) {
    LibraryState state("a", {"a", "b"});
    EXPECT_TRUE(state.isAdopted("b"));
    EXPECT_FALSE(state.isAdopted("c"));
}

TEST(LibraryState, OrderOfAdoptedIdsMattersToEquality) {
    EXPECT_NE(LibraryState("a", {"a", "b"}), LibraryState("a", {"b", "a"}));
    EXPECT_NE(LibraryState("a", {"a"}), LibraryState("a", {"a"}, "a"));
    // No current pet and a current pet with an empty id are different states.
    EXPECT_NE(LibraryState(std::nullopt, {}), LibraryState("", {}));
}

TEST(LibraryState, EqualStatesHashEqually) {
    std::hash<LibraryState> hash;
    EXPECT_EQ(hash(LibraryState("a", {"a", "b"}, "c")), hash(LibraryState("a", {"a", "b"}, "c")));
    // Five states go in and four remain: the last repeats the second, while a changed order or a
    // set preparing id makes a separate entry.
    std::unordered_set<LibraryState> states = {
        LibraryState(), LibraryState("a", {"a", "b"}), LibraryState("a", {"b", "a"}),
        LibraryState("a", {"a", "b"}, "a"), LibraryState("a", {"a", "b"})};
    EXPECT_EQ(states.size(), 4U);
}

TEST(LibraryState, JsonFormKeepsKeyOrderAndNulls) {
    EXPECT_EQ(LibraryState("a", {"a", "b"}).toJson().dump(),
              R"({"currentPetId":"a","adoptedPetIds":["a","b"],"preparingPetId":null})");
    EXPECT_EQ(LibraryState().toString(),
              R"(LibraryState({"currentPetId":null,"adoptedPetIds":[],"preparingPetId":null}))");
}

TEST(LibraryState, JsonFormRoundTrips) {
    for (const LibraryState& state : {LibraryState(), LibraryState("a", {"a", "b"}, "c"),
                                      LibraryState(std::nullopt, {"x"}, "x")}) {
        EXPECT_EQ(LibraryState::fromJson(state.toJson()), state);
    }
}

TEST(LibraryState, FromJsonReadsAbsentAndNullAsNothing) {
    // Absent keys are tolerated like nulls, so an empty object is a valid empty state.
    EXPECT_EQ(LibraryState::fromJson(Json::object()), LibraryState());
    EXPECT_EQ(LibraryState::fromJson(Json::parse(
                  R"({"currentPetId":null,"adoptedPetIds":null,"preparingPetId":null})")),
              LibraryState());
}

struct MalformedState {
    const char* name;
    const char* json;
    const char* error;
};

class LibraryStateMalformed : public testing::TestWithParam<MalformedState> {};

TEST_P(LibraryStateMalformed, IsATypeError) {
    std::string error;
    EXPECT_EQ(LibraryState::fromJson(Json::parse(GetParam().json), &error), std::nullopt);
    EXPECT_EQ(error, GetParam().error);
}

// null is fine in place of a whole value but not as an element of adoptedPetIds, where one bad
// element refuses the state.
const MalformedState kMalformed[] = {
    {"NotAMap", R"(["a"])", "library state must be a map"},
    {"CurrentNumber", R"({"currentPetId":1})", "currentPetId must be a string or null"},
    {"CurrentList", R"({"currentPetId":["a"]})", "currentPetId must be a string or null"},
    {"AdoptedString", R"({"adoptedPetIds":"a"})", "adoptedPetIds must be a list of strings"},
    {"AdoptedNullElement", R"({"adoptedPetIds":["a",null]})",
     "adoptedPetIds must be a list of strings"},
    {"AdoptedNumberElement", R"({"adoptedPetIds":[1]})", "adoptedPetIds must be a list of strings"},
    {"PreparingBool", R"({"preparingPetId":false})", "preparingPetId must be a string or null"},
};

// The name column becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, LibraryStateMalformed, testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    const char* name;
    bool complete;
    const char* id;
    LibraryState state;
    CardStatus status;
};

class CardStatusFor : public testing::TestWithParam<StatusCase> {};

TEST_P(CardStatusFor, FirstMatchWins) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(cardStatusFor(c.complete, c.id, c.state), c.status);
}

// The rules are tried in this order: incomplete, being prepared, current, adopted, and adoptable
// when none fits. In the third row a is current, adopted and being prepared at once, and preparing
// wins; the first two rows show that an incomplete pet is missing whatever the state says of it.
const StatusCase kStatuses[] = {
    {"IncompleteCompanionIsMissing", false, "a", LibraryState("a", {"a"}), CardStatus::missing},
    {"IncompletePreparingIsMissing", false, "a", LibraryState("b", {"b"}, "a"),
     CardStatus::missing},
    {"PreparingCompanionIsPreparing", true, "a", LibraryState("a", {"a"}, "a"),
     CardStatus::preparing},
    {"PreparingNotAdoptedIsPreparing", true, "c", LibraryState("a", {"a"}, "c"),
     CardStatus::preparing},
    {"CurrentIsCompanion", true, "a", LibraryState("a", {"a", "b"}, "b"), CardStatus::companion},
    {"AdoptedIsSwitchable", true, "b", LibraryState("a", {"a", "b"}), CardStatus::switchable},
    {"NotAdoptedIsAdoptable", true, "c", LibraryState("a", {"a", "b"}), CardStatus::adoptable},
    {"NothingAdoptedIsAdoptable", true, "a", LibraryState(), CardStatus::adoptable},
};

INSTANTIATE_TEST_SUITE_P(Rules, CardStatusFor, testing::ValuesIn(kStatuses),
                         [](const auto& info) { return std::string(info.param.name); });

PetPtr pet(std::string id, Species species) {
    auto p = std::make_shared<Pet>();
    p->id = std::move(id);
    p->species = species;
    return p;
}

Ids idsOf(const std::vector<PetPtr>& pets) {
    Ids ids;
    for (const PetPtr& p : pets) {
        ids.push_back(p->id);
    }
    return ids;
}

// rex and max share a species and stand at the two ends, which shows whether a filter keeps the
// order.
const std::vector<PetPtr> kPets = {
    pet("rex", Species::dog), pet("amy", Species::girl),  pet("tom", Species::cat),
    pet("ned", Species::boy), pet("fox", Species::other), pet("kai", Species::anime),
    pet("max", Species::dog),
};

TEST(FilterPets, EachCategoryKeepsItsPetsInOrder) {
    EXPECT_EQ(idsOf(filterPets(kPets, Category::allPets)), (Ids{"rex", "tom", "fox", "max"}));
    EXPECT_EQ(idsOf(filterPets(kPets, Category::dog)), (Ids{"rex", "max"}));
    EXPECT_EQ(idsOf(filterPets(kPets, Category::cat)), (Ids{"tom"}));
    EXPECT_EQ(idsOf(filterPets(kPets, Category::other)), (Ids{"fox"}));
    EXPECT_EQ(idsOf(filterPets(kPets, Category::allPeople)), (Ids{"amy", "ned", "kai"}));
    EXPECT_EQ(idsOf(filterPets(kPets, Category::boy)), (Ids{"ned"}));
    EXPECT_EQ(idsOf(filterPets(kPets, Category::girl)), (Ids{"amy"}));
    EXPECT_EQ(idsOf(filterPets(kPets, Category::anime)), (Ids{"kai"}));
}

TEST(AdoptedPets, FollowAdoptionOrderAndSkipUnknownIds) {
    // gone has no pet in kPets and is skipped. The result follows the state's list, max first,
    // although max comes last in kPets.
    LibraryState state("tom", {"max", "gone", "tom", "amy"});
    EXPECT_EQ(idsOf(adoptedPets(kPets, state)), (Ids{"max", "tom", "amy"}));
}

TEST(AdoptedPets, EveryPetWithTheIdCounts) {
    // Ids need not be unique among the pets: both pets with the id a are returned for a single
    // adopted id.
    std::vector<PetPtr> pets = {pet("a", Species::dog), pet("b", Species::cat),
                                pet("a", Species::cat)};
    EXPECT_EQ(adoptedPets(pets, LibraryState("a", {"a"})).size(), 2U);
}

TEST(Categories, GroupsLabelsAndOrder) {
    EXPECT_EQ(labelOf(Group::pets), "宠物");
    EXPECT_EQ(labelOf(Group::people), "人物");
    // begin and end come from separate calls, so categoriesOf has to refer to the same lasting
    // storage each time; if it returned a vector by value, the iterators would belong to two
    // different temporaries.
    std::vector<Category> pets(categoriesOf(Group::pets).begin(), categoriesOf(Group::pets).end());
    std::vector<Category> people(categoriesOf(Group::people).begin(),
                                 categoriesOf(Group::people).end());
    EXPECT_EQ(pets,
              (std::vector{Category::allPets, Category::dog, Category::cat, Category::other}));
    EXPECT_EQ(people,
              (std::vector{Category::allPeople, Category::boy, Category::girl, Category::anime}));
    for (Category c : allCategories()) {
        // Relies on the enum order: the four pet categories have values below 4 and the people
        // follow. A new category put among the pets would break the comparison.
        EXPECT_EQ(groupOf(c), static_cast<int>(c) < 4 ? Group::pets : Group::people);
    }
    EXPECT_EQ(labelOf(Category::allPets), "全部");
    EXPECT_EQ(labelOf(Category::other), "其他宠物");
    EXPECT_EQ(labelOf(Category::allPeople), "全部");
    EXPECT_EQ(labelOf(Category::anime), "二次元");
    // A category for a whole group has no single species, so it yields none.
    EXPECT_EQ(speciesOf(Category::allPeople), std::nullopt);
    EXPECT_EQ(speciesOf(Category::boy), Species::boy);
}

TEST(Categories, SpeciesLabelsAndGroups) {
    EXPECT_EQ(speciesLabel(Species::dog), "狗狗");
    EXPECT_EQ(speciesLabel(Species::cat), "猫咪");
    EXPECT_EQ(speciesLabel(Species::other), "其他宠物");
    EXPECT_EQ(speciesLabel(Species::boy), "男生");
    EXPECT_EQ(speciesLabel(Species::girl), "女生");
    EXPECT_EQ(speciesLabel(Species::anime), "二次元");
    EXPECT_EQ(groupOf(Species::other), Group::pets);
    EXPECT_EQ(groupOf(Species::anime), Group::people);
}

}  // namespace
}  // namespace kibbo
