/*
 * Checks that a listener added by another listener in the middle of notify is left out of that
 * round and called from the next one on.
 */
#include "core/listener_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

TEST(ListenerList, AListenerAddedDuringANotificationWaitsForTheNextOne) {
    ListenerList<const std::string&> list;
    std::vector<std::string> calls;
    Subscription late;
    auto first = list.add([&](const std::string& event) {
        calls.push_back("first " + event);
        // Without this check, "b" would add another listener.
        if (!late.isActive()) {
            late = list.add([&](const std::string& e) { calls.push_back("late " + e); });
        }
    });
    list.notify("a");
    list.notify("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"first a", "first b", "late b"}));
}

}  // namespace
}  // namespace kibbo
