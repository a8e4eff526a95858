#include "protocol/reorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/operations.h"
#include "tests/standin_fixture.h"

namespace stimloom {
namespace {

using standin::Answer;

// The prompt is this line, then one "n = name" line per condition numbered from 1, then
// kExampleLine; with no conditions these two lines are joined directly.
const std::string kHeaderLine = "Please enter the new order for the conditions, separated by comma's:\n";
const std::string kExampleLine = "\nExample: 3,4,5,1,6,2,7\n";

// Shorthand for the fixture's condition builder; intervals are (start, end) pairs and default to
// none.
standin::StoredCondition condition(std::string name, std::int32_t colour,
                                   const std::vector<std::pair<std::int32_t, std::int32_t>>& intervals = {}) {
  return testing::storedCondition(std::move(name), colour, intervals);
}

class Reorder : public testing::StandinTest {
 protected:
  testing::TempDir dir;
  // Declared after dir, so dir is already constructed when this initialiser runs.
  const std::string path = dir.file("flanker.prt");
  // Bytes of the protocol file right after useProtocol saved it; tests compare the file against
  // these to show nothing was written.
  std::string fileBefore;

  // A protocol with every header field set, saved to its file, as the host
  // holds it when the user asks to sort.
  void useProtocol(std::vector<standin::StoredCondition> conditions) {
    standin::Protocol& protocol = host().protocol;
    // Reset first so no field left by an earlier case survives into this one.
    protocol = {};
    protocol.fileName = path;
    protocol.experimentName = "flanker";
    protocol.timeResolution = 2;
    protocol.appearance.colour1 = 1;
    protocol.appearance.colour2 = 0x3F000BB8;
    protocol.appearance.colour3 = 0x3F000FA0;
    protocol.appearance.penThickness1 = 2;
    protocol.appearance.colour4 = 0x3F0007D0;
    protocol.appearance.penThickness2 = 3;
    protocol.conditions = std::move(conditions);
    // Saving writes the file that a successful reorder later overwrites.
    session().saveProtocol(path.c_str());
    fileBefore = testing::readFile(path);
    // Setup calls are dropped so that callNames() holds only what the test runs next.
    host().calls.clear();
  }
  void useABC() {
    // A has two intervals and C has one, so a successful reorder adds three intervals in all.
    useProtocol({condition("A", 11, {{0, 100}, {200, 300}}), condition("B", 22), condition("C", 33, {{50, 60}})});
  }
  void useCount(std::int32_t count) {
    std::vector<standin::StoredCondition> conditions;
    // Names run c1, c2 and so on, and each colour is the zero-based index, so every condition
    // differs.
    for (std::int32_t i = 0; i < count; ++i) conditions.push_back(condition("c" + std::to_string(i + 1), i));
    useProtocol(std::move(conditions));
  }
  // Returns what reorderConditions returns; when in is given, that session is used instead of the
  // fixture's own.
  bool reorder(std::initializer_list<Answer> answers, HostSession* in = nullptr) {
    answer(answers);
    ProtocolRecord record;  // as the caller hands it over: filled by zrGetProtocol
    session().getProtocol(record);
    // Cleared again so the reads done by getProtocol are not counted as reorder's calls.
    host().calls.clear();
    return in != nullptr ? reorderConditions(*in, record) : reorderConditions(record);
  }
  // The first zrGetTextInput call, or null when reorder never asked a question.
  const standin::HostCall* textInput() {
    for (const auto& call : host().calls)
      if (call.function == "zrGetTextInput") return &call;
    return nullptr;
  }
  // Reads the protocol back from disk; if the file won't load, the test fails and a default
  // protocol is returned.
  standin::Protocol saved() {
    standin::Protocol protocol;
    std::string error;
    EXPECT_TRUE(standin::loadProtocolFile(path, protocol, error)) << error;
    return protocol;
  }
  // order lists, for each new place, an index into the original: {2, 0, 1} turns A, B, C into C,
  // A, B.
  standin::Protocol withOrder(const standin::Protocol& original, std::vector<std::size_t> order) {
    standin::Protocol expected = original;
    expected.conditions.clear();
    for (const std::size_t index : order) expected.conditions.push_back(original.conditions[index]);
    return expected;
  }
};

TEST_F(Reorder, PromptListsTheConditionsOnePerLineNumberedFromOne) {
  useABC();
  // Taking the default answer keeps the current order, so false is returned and nothing is saved.
  EXPECT_FALSE(reorder({Answer::takeDefault()}));
  const standin::HostCall* input = textInput();
  ASSERT_NE(input, nullptr);
  // The second argument is the default answer, which is the current order.
  EXPECT_EQ(input->arguments, (std::vector<std::string>{kHeaderLine + "1 = A\n2 = B\n3 = C" + kExampleLine, "1,2,3"}));
  EXPECT_EQ(logPane(), std::vector<std::string>{"The new order is the current order. Nothing was changed."});
  EXPECT_EQ(callNames().size(), 5u) << "three conditions read, one question, one line";
  EXPECT_EQ(testing::readFile(path), fileBefore);
}

TEST_F(Reorder, DefaultAnswerIsTheCurrentOrderOfTheProtocolsOwnConditions) {
  struct Case {
    std::int32_t count;
    std::string defaultAnswer;
  };
  std::string longest;  // 254 characters: the most conditions whose order fits the answer
  // The numbers 1 to 9 give 9 digits and 10 to 88 give 158; with 87 commas that is 254 characters.
  // Adding ",89" would make 257, which is over 255.
  for (int i = 1; i <= 88; ++i) longest += (i > 1 ? "," : "") + std::to_string(i);
  const Case cases[] = {{0, ""}, {2, "1,2"}, {10, "1,2,3,4,5,6,7,8,9,10"}, {88, longest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Each case starts from a fresh host, so the calls and pane lines of the previous case are
    // gone.
    standin::resetHost();
    useCount(c.count);
    EXPECT_FALSE(reorder({Answer::takeDefault()}));
    const standin::HostCall* input = textInput();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->arguments.at(1), c.defaultAnswer);
    const std::vector<std::string> names = callNames();
    // Each condition is read from the host exactly once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "zrGetProtocolCondition"), c.count);
    EXPECT_EQ(testing::readFile(path), fileBefore);
  }

  // No conditions: the prompt is the two fixed lines, and nothing is sorted.
  standin::resetHost();
  useCount(0);
  // Even an explicit "1" is not applied when there is nothing to sort.
  EXPECT_FALSE(reorder({Answer::of("1")}));
  ASSERT_NE(textInput(), nullptr);
  EXPECT_EQ(textInput()->arguments.at(0), kHeaderLine + kExampleLine);
  EXPECT_EQ(logPane(), std::vector<std::string>{"The protocol has no conditions to sort. Nothing was changed."});
}

TEST_F(Reorder, TooManyConditionsForAnyAnswerAreNotAsked) {
  // Ordering 89 conditions needs 257 characters, so reorder refuses before it reads any condition
  // or asks anything.
  useCount(89);
  EXPECT_FALSE(reorder({}));
  EXPECT_EQ(callNames(), std::vector<std::string>{"zrLogText"});
  EXPECT_EQ(logPane(), std::vector<std::string>{"The protocol has 89 conditions: an order of more than 88 does not "
                                                "fit the 255 characters of the answer. Nothing was changed."});
}

TEST_F(Reorder, RefusedAnswerChangesNothingAndSaysWhy) {
  struct Case {
    Answer answer;
    std::string problem;
  };
  // Cancel counts as an empty answer. A trailing comma leaves the fourth place empty. "3,1" is one
  // number short, so the missing number is named.
  const Case cases[] = {
      {Answer::of(""), "the answer is empty"},
      {Answer::cancel(), "the answer is empty"},
      {Answer::of("1,x,3"), "\"x\" is not a number"},
      {Answer::of("0,1,2"), "0 is not one of the condition numbers 1 to 3"},
      {Answer::of("1,2,4"), "4 is not one of the condition numbers 1 to 3"},
      {Answer::of("1,2,2"), "2 is given twice"},
      {Answer::of("3,1"), "condition 2 is missing"},
      {Answer::of("3,1,2,1"), "it gives more numbers (4) than the protocol has conditions (3)"},
      {Answer::of("3,2,1,"), "place 4 holds no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    standin::resetHost();
    useABC();
    // A copy taken before the call, to show that the host's protocol stays identical.
    const standin::Protocol inMemory = host().protocol;
    EXPECT_FALSE(reorder({c.answer}));
    EXPECT_EQ(logPane(),
              std::vector<std::string>{"The conditions were not sorted: " + c.problem + ". Nothing was changed."});
    // A refusal still reads all three conditions and asks once, but it never clears, adds or
    // saves.
    EXPECT_EQ(callNames(), (std::vector<std::string>{"zrGetProtocolCondition", "zrGetProtocolCondition",
                                                     "zrGetProtocolCondition", "zrGetTextInput", "zrLogText"}));
    EXPECT_EQ(host().protocol, inMemory);
    EXPECT_EQ(testing::readFile(path), fileBefore);
  }
}

TEST_F(Reorder, NewOrderIsAppliedInTheHostAndSavedWithEverythingKept) {
  useABC();
  const standin::Protocol original = host().protocol;
  // Spaces around the numbers are accepted.
  ASSERT_TRUE(reorder({Answer::of("3, 1 ,2")}));

  // Applying the order clears the host's protocol and adds the conditions back in the new order,
  // then their intervals. It then sets the header and saves, and only after that logs.
  EXPECT_EQ(callNames(),
            (std::vector<std::string>{
                "zrGetProtocolCondition", "zrGetProtocolCondition", "zrGetProtocolCondition", "zrGetTextInput",
                "zrClearProtocol", "zrAddProtocolCondition", "zrAddProtocolCondition", "zrAddProtocolCondition",
                "zrAddProtocolConditionInterval", "zrAddProtocolConditionInterval", "zrAddProtocolConditionInterval",
                "zrSetProtocol", "zrSaveProtocol", "zrLogText", "zrLogText", "zrLogText", "zrLogText"}));
  EXPECT_EQ(logPane(), (std::vector<std::string>{"Moved condition C from place 3 to place 1",
                                                 "Moved condition A from place 1 to place 2",
                                                 "Moved condition B from place 2 to place 3",
                                                 "Saved the protocol with its conditions in the new order: " + path}));
  // The answer 3,1,2 puts original index 2 (C) first, then 0 (A), then 1 (B).
  const standin::Protocol expected = withOrder(original, {2, 0, 1});
  EXPECT_EQ(host().protocol, expected);
  // The file read back matches the host, so every header field and interval survived the rewrite.
  EXPECT_EQ(saved(), expected);
}

TEST_F(Reorder, LongestNamesAreListedAndKeptWhole) {
  // Names of 255 characters appear whole in the prompt and in the saved file.
  const std::string first(255, 'a');
  const std::string second(255, 'b');
  useProtocol({condition(first, 1, {{1, 2}}), condition(second, 2, {{3, 4}})});
  const standin::Protocol original = host().protocol;
  ASSERT_TRUE(reorder({Answer::of("2,1")}));
  EXPECT_EQ(textInput()->arguments.at(0), kHeaderLine + "1 = " + first + "\n2 = " + second + kExampleLine);
  EXPECT_EQ(saved(), withOrder(original, {1, 0}));
}

// A host that does not report a condition's colour.
decltype(HostFunctionTable::zrGetProtocolCondition) hostsGetCondition = nullptr;
// A plain function pointer can't capture state, so the wrapped host function is kept in the global
// hostsGetCondition, which the test sets before use.
void getConditionWithoutColour(std::int32_t index, ConditionRecord* condition) {
  hostsGetCondition(index, condition);
  condition->Colour = 0;
}

TEST_F(Reorder, HostThatLeavesColoursOutStillKeepsNamesAndIntervals) {
  useABC();
  // The answer 2,3,1 gives B, C, A. The expected colours are 0 because the wrapper zeroes them as
  // they are read.
  standin::Protocol expected = withOrder(host().protocol, {1, 2, 0});
  for (auto& stored : expected.conditions) stored.colour = 0;
  HostFunctionTable withoutColours = session().functions();
  hostsGetCondition = withoutColours.zrGetProtocolCondition;
  withoutColours.zrGetProtocolCondition = &getConditionWithoutColour;
  // A second session over the same records and files, but with the altered function table, is
  // handed to reorder.
  HostSession colourless(withoutColours, records, files());
  ASSERT_TRUE(reorder({Answer::of("2,3,1")}, &colourless));
  EXPECT_EQ(saved(), expected);
}

TEST_F(Reorder, WithoutTheHostsClearStartsNothing) {
  useABC();
  // With zrClearProtocol hidden, the old conditions can't be replaced, so reorder only logs and
  // reads nothing.
  hide({"zrClearProtocol"});
  EXPECT_FALSE(reorder({}));
  EXPECT_EQ(callNames(), std::vector<std::string>{"zrLogText"});
  EXPECT_EQ(logPane(),
            std::vector<std::string>{
                "The host does not offer zrClearProtocol: cannot sort the conditions. Nothing was changed."});
}

}  // namespace
}  // namespace stimloom
