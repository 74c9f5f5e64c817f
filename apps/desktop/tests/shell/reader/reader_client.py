#!/usr/bin/python3
# A screen reader's side of the desktop tests: Debian's pyatspi reads and
# drives the running program over the accessibility bus, as Orca does. One
# case per run, named by the first argument; the test that starts it passes
# what the case needs (the program's X window). Each failed check prints a
# line "FAIL: ..." and the case ends with status 1; a case that holds ends
# with "PASS" and status 0. Waits are bounded: what the program does in
# answer to a request reaches the client after a frame, so a check waits for
# it, and a check that never holds fails at the bound with what it saw.
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

LIMIT = 60.0
failures = []


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(condition, limit=LIMIT):
    """The first true value of `condition`, or None at the bound."""
    deadline = time.monotonic() + limit
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def check(holds, message):
    if not holds:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return holds


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "tavrolith":
            return app
    return None


def frame():
    app = application()
    if app is None or app.childCount < 1:
        return None
    return app.getChildAtIndex(0)


def states(node):
    return node.getState()


def has(node, state):
    try:
        return states(node).contains(state)
    except Exception:
        return False


def find(root, match):
    """The first node under `root` (depth first) that `match` accepts."""
    if root is None:
        return None
    try:
        return pyatspi.findDescendant(root, lambda node: node is not None and match(node))
    except Exception:
        return None


def find_all(root, match):
    try:
        return pyatspi.findAllDescendants(root, lambda node: node is not None and match(node))
    except Exception:
        return []


def named(role, name):
    return lambda node: node.getRole() == role and node.name == name


def starting(role, name):
    return lambda node: node.getRole() == role and node.name.startswith(name)


def dump(root, depth=0, out=None, limit=4000):
    out = [] if out is None else out
    if root is None or len(out) > limit:
        return out
    try:
        out.append("  " * depth + "%s '%s'" % (root.getRoleName(), root.name))
        for index in range(root.childCount):
            dump(root.getChildAtIndex(index), depth + 1, out, limit)
    except Exception as error:
        out.append("  " * depth + "(%s)" % error)
    return out


def wait_node(match, what):
    node = wait_for(lambda: find(frame(), match))
    check(node is not None, "no %s in the tree" % what)
    return node


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(index) for index in range(action.nActions)]


def do_action(node, name):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == name:
            return action.doAction(index)
    return None


class Events:
    """The events of the given types that reached this client, in order."""

    def __init__(self, *types):
        self.seen = []
        self.types = types
        for kind in types:
            pyatspi.Registry.registerEventListener(self.on_event, kind)

    def on_event(self, event):
        try:
            source = event.source.name
        except Exception:
            source = ""
        self.seen.append((event.type, source, event.detail1))

    def count(self, kind):
        return sum(1 for seen in self.seen if seen[0] == kind)


def the_frame():
    node = wait_for(frame)
    if not check(node is not None, "the application has no frame"):
        sys.exit(finish())
    return node


# ---------------------------------------------------------------------------
# Cases


def case_activation(window):
    """The frame is active while its X window is, with window events."""
    top = the_frame()
    check(wait_for(lambda: has(frame(), pyatspi.STATE_ACTIVE)), "the focused window's frame lacks the active state")
    events = Events("window:activate", "window:deactivate")
    env = dict(os.environ)
    other = subprocess.Popen(["xterm", "-geometry", "40x10+0+0"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: events.count("window:deactivate") >= 1),
              "no window:deactivate when another window took the keyboard: %s" % events.seen)
        check(wait_for(lambda: not has(frame(), pyatspi.STATE_ACTIVE)),
              "the frame stayed active behind another window")
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(wait_for(lambda: events.count("window:activate") >= 1),
              "no window:activate when the window was activated again: %s" % events.seen)
        check(wait_for(lambda: has(frame(), pyatspi.STATE_ACTIVE)), "the frame did not become active again")
    finally:
        other.terminate()
        other.wait()
    check(top.getRole() == pyatspi.ROLE_FRAME, "the frame is a %s" % top.getRoleName())


def frame_reachable(what):
    app = application()
    if not check(app is not None, "%s: the application left the bus" % what):
        return
    check(app.childCount == 1, "%s: the application has %d children" % (what, app.childCount))
    child = app.getChildAtIndex(0) if app.childCount else None
    check(child is not None, "%s: the application's child 0 is gone" % what)
    if child is not None:
        check(child.getRole() == pyatspi.ROLE_FRAME and child.name.endswith("Tavrolith"),
              "%s: the application's child 0 is %s '%s'" % (what, child.getRoleName(), child.name))
        check(child.parent is not None and child.parent.getRole() == pyatspi.ROLE_APPLICATION,
              "%s: the frame's parent is not the application" % what)


def case_files_tree(_window):
    """The frame stays the application's child while the Files page's tree
    comes and goes."""
    the_frame()
    row = lambda node: node.getRole() == pyatspi.ROLE_TREE_ITEM
    tree = wait_node(row, "row of the file tree")
    frame_reachable("with the file tree shown")
    toggle = wait_node(starting(pyatspi.ROLE_PUSH_BUTTON, "Toggle sidebar"), "Toggle sidebar button")
    for step, shown in (("hidden", False), ("shown again", True)):
        if toggle is None:
            break
        check(do_action(toggle, "click"), "Toggle sidebar could not be pressed")
        check(wait_for(lambda: (find(frame(), row) is not None) == shown),
              "the file tree's rows did not follow the sidebar " + step)
        frame_reachable("with the sidebar " + step)
        toggle = find(frame(), starting(pyatspi.ROLE_PUSH_BUTTON, "Toggle sidebar"))
    check(tree is not None, "the tree never showed")


def composer():
    return wait_node(named(pyatspi.ROLE_ENTRY, "Message"), "composer")


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def case_text(_window):
    """Edits apply in order on the current text; the text is read by
    boundary; the caret and the selection are set."""
    entry = composer()
    if entry is None:
        return
    editable = entry.queryEditableText()
    check(editable.setTextContents("abc"), "setTextContents answered False")
    check(editable.insertText(3, "1", 1), "the first insertText answered False")
    check(editable.insertText(4, "2", 1), "the second insertText answered False")
    settled = wait_for(lambda: text_of(entry) == "abc12")
    check(settled, "the text after two inserts is '%s', not 'abc12'" % text_of(entry))
    check(editable.deleteText(0, 1), "deleteText answered False")
    check(wait_for(lambda: text_of(entry) == "bc12"), "the text after a delete is '%s'" % text_of(entry))

    sample = "Hello big world. Next one.\nSecond line"
    check(editable.setTextContents(sample), "setTextContents answered False")
    check(wait_for(lambda: text_of(entry) == sample), "the sample never became the text: '%s'" % text_of(entry))
    text = entry.queryText()
    B = pyatspi
    table = [
        ("at", 7, B.TEXT_BOUNDARY_CHAR, ("i", 7, 8)),
        ("at", 7, B.TEXT_BOUNDARY_WORD_START, ("big ", 6, 10)),
        ("at", 7, B.TEXT_BOUNDARY_WORD_END, (" big", 5, 9)),
        ("at", 20, B.TEXT_BOUNDARY_SENTENCE_START, ("Next one.\n", 17, 27)),
        ("at", 30, B.TEXT_BOUNDARY_LINE_START, ("Second line", 27, 38)),
        ("at", 3, B.TEXT_BOUNDARY_LINE_START, ("Hello big world. Next one.\n", 0, 27)),
        ("before", 7, B.TEXT_BOUNDARY_WORD_START, ("Hello ", 0, 6)),
        ("after", 7, B.TEXT_BOUNDARY_WORD_START, ("world. ", 10, 17)),
        ("after", 3, B.TEXT_BOUNDARY_LINE_START, ("Second line", 27, 38)),
        ("before", 30, B.TEXT_BOUNDARY_LINE_START, ("Hello big world. Next one.\n", 0, 27)),
        ("at", 38, B.TEXT_BOUNDARY_CHAR, ("", 38, 38)),
    ]
    for call, offset, boundary, expected in table:
        reader = {"at": text.getTextAtOffset, "before": text.getTextBeforeOffset,
                  "after": text.getTextAfterOffset}[call]
        got = tuple(reader(offset, boundary))
        check(got == expected, "getText%sOffset(%d, %s) = %r, not %r" % (call.capitalize(), offset, boundary, got,
                                                                        expected))
    # The newer call, by granularity.
    got = tuple(text.getStringAtOffset(7, Atspi.TextGranularity.WORD))
    check(got == ("big ", 6, 10), "getStringAtOffset(7, word) = %r" % (got,))

    check(text.setCaretOffset(3), "setCaretOffset answered False")
    check(wait_for(lambda: entry.queryText().caretOffset == 3),
          "the caret is at %d, not 3" % entry.queryText().caretOffset)
    check(text.addSelection(6, 9), "addSelection answered False")
    check(wait_for(lambda: entry.queryText().getNSelections() == 1 and
                   tuple(entry.queryText().getSelection(0)) == (6, 9)),
          "the selection is %r" % ([tuple(entry.queryText().getSelection(i))
                                    for i in range(entry.queryText().getNSelections())],))
    check(text.removeSelection(0), "removeSelection answered False")
    check(wait_for(lambda: entry.queryText().getNSelections() == 0), "the selection stayed")
    check(not text.setCaretOffset(99), "a caret past the end was accepted")


def press_opens(name, closes=True, match=None):
    """A menu button named `name` (or the one `match` accepts) lists a
    press, and the press opens its popover (a dialog); with `closes`, a
    second press closes it again (a menu drawn over its own button is left
    open)."""
    match = match or starting(pyatspi.ROLE_PUSH_BUTTON, name)
    button = wait_node(match, "'%s' button" % name)
    if button is None:
        return
    check("click" in action_names(button), "'%s' offers %s, not click" % (name, action_names(button)))
    if "click" not in action_names(button):
        return
    dialogs = lambda: find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_DIALOG)
    before = len(dialogs())
    check(do_action(button, "click"), "the press on '%s' answered False" % name)
    check(wait_for(lambda: len(dialogs()) > before), "the press on '%s' opened nothing" % name)
    # What opened is named by the button that opened it.
    check(wait_for(lambda: any(dialog.name == button.name for dialog in dialogs()), limit=10),
          "no menu named '%s' opened: %s" % (button.name, [dialog.name for dialog in dialogs()]))
    if closes:
        do_action(button, "click")
        check(wait_for(lambda: len(dialogs()) == before), "a second press on '%s' left its menu open" % name)


def case_menus(window):
    """The composer's and the sidebar's menu buttons open when pressed."""
    the_frame()
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name in ("Arrange threads", "Open a project tab"):
        press_opens(name)
    press_opens("Attachments and actions")


def case_thread_menus(window, branch, agent):
    """A thread's own menu, the composer's branch button (named by the
    branch) and its agent and model picker (named by the agent) open when
    pressed."""
    the_frame()
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    press_opens("Thread actions")
    press_opens(branch, match=named(pyatspi.ROLE_PUSH_BUTTON, branch))
    press_opens(agent, match=named(pyatspi.ROLE_PUSH_BUTTON, agent))


def case_states(_window):
    """What a reader says of the AI page's controls."""
    the_frame()
    send = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "Send message"), "Send message button")
    if send is not None:
        check(not has(send, pyatspi.STATE_ENABLED) and not has(send, pyatspi.STATE_SENSITIVE),
              "the greyed Send message reads as enabled")
    for node in find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_TOOL_TIP):
        check(node.name != "", "a tool tip without a name")
    for node in find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON):
        check("Ctrl+" not in node.name, "the button '%s' carries its shortcut in its name" % node.name)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def case_settings(window):
    """The settings page: its sections a tab list with a Selection that
    switches the section, and the current theme a checked radio button."""
    the_frame()
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    key("ctrl+comma")
    tabs = wait_node(named(pyatspi.ROLE_PAGE_TAB_LIST, "Settings sections"), "Settings sections tab list")
    if tabs is None:
        return
    items = [tabs.getChildAtIndex(index) for index in range(tabs.childCount)]
    check(len(items) >= 2 and all(item.getRole() == pyatspi.ROLE_PAGE_TAB for item in items),
          "the sections are %s" % [(item.getRoleName(), item.name) for item in items])
    try:
        selection = tabs.querySelection()
    except NotImplementedError:
        check(False, "the Settings sections offer no Selection")
        return
    check(selection.nSelectedChildren == 1, "%d sections are selected" % selection.nSelectedChildren)
    current = [index for index, item in enumerate(items) if has(item, pyatspi.STATE_SELECTED)]
    other = 1 if current == [0] else 0
    check(selection.selectChild(other), "selectChild(%d) answered False" % other)
    check(wait_for(lambda: selection.isChildSelected(other)), "selectChild(%d) switched nothing" % other)
    chosen = tabs.getChildAtIndex(other)
    check(wait_for(lambda: has(tabs.getChildAtIndex(other), pyatspi.STATE_SELECTED)),
          "the section '%s' is not selected after selectChild" % (chosen.name if chosen else "?"))
    # Back to the look, where the current theme is the checked radio button.
    appearance = [index for index, item in enumerate(items) if item.name == "Appearance"]
    if appearance:
        selection.selectChild(appearance[0])
    theme = wait_node(named(pyatspi.ROLE_RADIO_BUTTON, "Tavrolith theme"), "Tavrolith theme radio button")
    if theme is not None:
        check(wait_for(lambda: has(theme, pyatspi.STATE_CHECKED)), "the current theme is not checked")
        others = find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_RADIO_BUTTON and
                          node.name.endswith(" theme") and node.name != "Tavrolith theme")
        check(others and not any(has(node, pyatspi.STATE_CHECKED) for node in others),
              "the other themes: %s" % [(node.name, has(node, pyatspi.STATE_CHECKED)) for node in others])


def read_texts(root, out=None):
    """The texts of the nodes with the Text interface under `root`, in
    reading order (depth first, children in their order)."""
    out = [] if out is None else out
    if root is None:
        return out
    try:
        text = root.queryText()
        out.append(text.getText(0, -1))
    except NotImplementedError:
        pass
    for index in range(root.childCount):
        read_texts(root.getChildAtIndex(index), out)
    return out


def case_transcript(_window, prompt, reply):
    """The prompt and the reply each read as a node's text, the prompt
    first, once the reply has settled."""
    the_frame()

    def in_order():
        texts = read_texts(frame())
        if prompt not in texts:
            return None
        after = texts[texts.index(prompt) + 1:]
        return reply in after
    check(wait_for(in_order), "the prompt '%s' and then the reply '%s' are not in the texts %r" %
          (prompt, reply, read_texts(frame())))


CASES = {
    "transcript": case_transcript,
    "menus": case_menus,
    "thread-menus": case_thread_menus,
    "states": case_states,
    "settings": case_settings,
    "activation": case_activation,
    "files-tree": case_files_tree,
    "text": case_text,
}


def finish():
    if failures:
        top = frame()
        if top is not None:
            print("The tree:\n" + "\n".join(dump(top)), flush=True)
        return 1
    print("PASS", flush=True)
    return 0


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in CASES:
        print("usage: reader_client.py CASE [X-WINDOW]; cases: " + ", ".join(sorted(CASES)), file=sys.stderr)
        return 2
    window = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    CASES[sys.argv[1]](window, *sys.argv[3:])
    return finish()


if __name__ == "__main__":
    sys.exit(main())
