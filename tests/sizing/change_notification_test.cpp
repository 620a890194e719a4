// SPDX-License-Identifier: GPL-3.0-or-later
#include "sizing/change_notification.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvant {
namespace {

// Keeps the raw messages handed to the boxes, and anything the test itself notes, in order.
struct Recorder : Reporter
{
    // The "message: " and "error: " prefixes keep the two kinds of box apart from the test's own
    // notes in one ordered list.
    void showMessage(const std::string &text) override { seen.push_back("message: " + text); }
    void showError(const std::string &message) override { seen.push_back("error: " + message); }
    void note(const std::string &what) { seen.push_back(what); }
    std::vector<std::string> seen;
};

using Seen = std::vector<std::string>;

// The rows show a period added when the last byte is above '.': '/' and ':' get one, while '.',
// '\'', '!', ')', ',', ' ', '-' and a newline do not. An empty message stays empty. The final byte
// of "caf\xC3\xA9" and "\x80" is read as unsigned, so both count as above '.'.
TEST(ErrorBoxText, AppendsAPeriodAfterCodesAbovePeriod)
{
    struct Case
    {
        std::string message, text;
    };
    const Case cases[] = {
        {"", ""},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"JPEG error #42", "JPEG error #42."},
        {"C:/", "C:/."}, // "/" is 0x2F
        {"drive:", "drive:."},
        {"ends in a quote'", "ends in a quote'"}, // "'" is 0x27
        {"Done.", "Done."},
        {"Done!", "Done!"},
        {"(x)", "(x)"},
        {"a,", "a,"},
        {"a ", "a "},
        {"a-", "a-"}, // 0x2D
        {"line\n", "line\n"},
        {"caf\xC3\xA9", "caf\xC3\xA9."}, // the last byte counts as unsigned
        {"\x80", "\x80."},
    };
    for (const Case &c : cases) {
        // The message goes into the trace so that a failing row names its input.
        SCOPED_TRACE("message '" + c.message + "'");
        EXPECT_EQ(errorBoxText(c.message), c.text);
    }
}

// An Error and a std::length_error thrown inside runGuarded both reach showError with their bare
// message, and runGuarded returns, so the next call still runs. A callable that does not throw
// shows nothing.
TEST(RunGuarded, HandsTheErrorsMessageToTheErrorBoxAndReturns)
{
    Recorder boxes;
    runGuarded(boxes, [&] { boxes.note("ran"); });
    runGuarded(boxes, [&] {
        boxes.note("before");
        throw Error("Unknown picture file extension (.gif)");
        boxes.note("after"); // never reached
    });
    // This is not an Error, yet it still reaches the error box with its own text.
    runGuarded(boxes, [] { throw std::length_error("too long"); });
    EXPECT_EQ(boxes.seen, (Seen{"ran", "before", "error: Unknown picture file extension (.gif)",
                                "error: too long"}));
}

// Writing a text equal to the current one runs nothing, as the writes of "0" over "0", the second
// "12" and the second "" show. The handler already sees the new text, so the text is stored before
// the handler runs.
TEST(NotifyingText, RunsItsHandlerOnlyWhenTheTextReallyChanges)
{
    Recorder boxes;
    NotifyingText input(boxes, "0");
    input.setHandler([&] { boxes.note("changed to " + input.text()); });

    input.setText("0");
    input.setText("12");
    input.setText("12");
    input.setText("");
    input.setText("");
    EXPECT_EQ(boxes.seen, (Seen{"changed to 12", "changed to "}));
    EXPECT_EQ(input.text(), "");

    // Without a handler, setText only stores the text.
    NotifyingText silent(boxes);
    silent.setText("no handler");
    EXPECT_EQ(silent.text(), "no handler");
}

// setText runs the handler before it returns. first's handler writes into second, whose handler
// runs completely before "first goes on". second then writes "b" back into first, which already
// holds "b", so the equality check is what stops the two handlers from calling each other without
// end.
TEST(NotifyingText, RunsTheHandlerNestedBeforeTheWriteReturns)
{
    Recorder boxes;
    NotifyingText first(boxes, "a");
    NotifyingText second(boxes, "a");
    first.setHandler([&] {
        boxes.note("first sees " + first.text());
        second.setText(first.text());
        boxes.note("first goes on");
    });
    second.setHandler([&] {
        boxes.note("second sees " + second.text());
        // writing back the same text ends the chain
        first.setText(second.text());
    });

    first.setText("b");
    boxes.note("write returned");
    EXPECT_EQ(boxes.seen,
              (Seen{"first sees b", "second sees b", "first goes on", "write returned"}));
}

// The handler's throw is shown as an error box at the nested setText, and control goes back into
// writer's handler. That is why "writer's next step" follows the first error.
TEST(NotifyingText, AnErrorInTheNestedRunIsShownAndTheWriterGoesOn)
{
    Recorder boxes;
    NotifyingText failing(boxes, "0");
    failing.setHandler([&] {
        boxes.note("handler sees " + failing.text());
        throw Error("'" + failing.text() + "' is not a valid integer value");
    });
    NotifyingText writer(boxes, "");
    writer.setHandler([&] {
        failing.setText("abc");
        boxes.note("writer's next step");
        failing.setText("abc"); // equal now: nothing runs, nothing is shown
        failing.setText("x");
        boxes.note("writer's last step");
    });

    // runGuarded would show an error that escaped writer's setText. Only the two errors from the
    // nested writes appear, each in the place where it arose.
    runGuarded(boxes, [&] { writer.setText("go"); });
    EXPECT_EQ(boxes.seen, (Seen{"handler sees abc", "error: 'abc' is not a valid integer value",
                                "writer's next step", "handler sees x",
                                "error: 'x' is not a valid integer value", "writer's last step"}));
    // A handler that throws does not undo the write that ran it.
    EXPECT_EQ(failing.text(), "x"); // the text stays replaced
}

} // namespace
} // namespace quorvant
