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


def names_of_role(root, role):
    """The names of the nodes of `role` under `root`. A node that leaves the
    tree between the walk and the reading of its name (the unseen-completion
    chips go once the reply is seen) is no node of the window any more and
    is passed over."""
    names = []
    for node in find_all(root, lambda node: node.getRole() == role):
        try:
            names.append(node.name)
        except GLib.GError as error:
            if "does not exist" not in str(error):
                raise
    return names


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
        entry = composer()
        focus_events = Events("object:state-changed:focused")
        activate(window, env)
        check(wait_for(lambda: events.count("window:activate") >= 1),
              "no window:activate when the window was activated again: %s" % events.seen)
        check(wait_for(lambda: has(frame(), pyatspi.STATE_ACTIVE)), "the frame did not become active again")
        # The control that has the keys is named again, not the frame alone.
        check(wait_for(lambda: focus_event_for(focus_events, entry)),
              "no focus event for the composer when the window got the keys back: %s" % focus_events.seen)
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
    row = lambda node: node.getRole() == pyatspi.ROLE_TABLE_CELL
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


def case_files_places(_window):
    """The Files tree's rows are a tree table's cells with their level, their
    place among their folder's rows, and a folder's expanded state."""
    the_frame()

    def item(name):
        return find(frame(), named(pyatspi.ROLE_TABLE_CELL, name))

    def place(node):
        found = attributes(node) if node is not None else {}
        return (found.get("level"), found.get("posinset"), found.get("setsize"))
    folder = wait_node(named(pyatspi.ROLE_TABLE_CELL, "src"), "src folder row")
    if folder is None:
        return
    check(has(folder, pyatspi.STATE_EXPANDABLE) and not has(folder, pyatspi.STATE_EXPANDED),
          "the closed folder src does not read as collapsed")
    table = [("src", ("1", "1", "2")), ("README.md", ("1", "2", "2"))]
    for name, expected in table:
        check(wait_for(lambda: place(item(name)) == expected),
              "%s has the place %r, not %r" % (name, place(item(name)), expected))
    check(do_action(folder, "click"), "the press on src answered False")
    check(wait_for(lambda: has(item("src"), pyatspi.STATE_EXPANDED)), "src does not read as expanded once opened")
    for name, expected in [("main.cpp", ("2", "1", "1")), ("README.md", ("1", "2", "2"))]:
        check(wait_for(lambda: place(item(name)) == expected),
              "%s has the place %r, not %r" % (name, place(item(name)), expected))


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


def case_text_geometry(_window):
    """Each character of the composer's text has its box where it was drawn,
    and a point inside a box gives that character's offset."""
    entry = composer()
    if entry is None:
        return
    sample = "Hello world\nSecond"
    check(entry.queryEditableText().setTextContents(sample), "setTextContents answered False")
    check(wait_for(lambda: text_of(entry) == sample), "the sample never became the text: '%s'" % text_of(entry))
    desktop = pyatspi.DESKTOP_COORDS
    boxes = lambda: [tuple(entry.queryText().getCharacterExtents(i, desktop)) for i in range(len(sample))]
    drawn = wait_for(lambda: all(box[2] > 0 and box[3] > 0 for box in boxes()) and boxes())
    if not check(drawn, "not every character has a box: %r" % boxes()):
        return
    x, y, width, height = entry.queryComponent().getExtents(desktop)
    for index, (left, top, w, h) in enumerate(drawn):
        check(x <= left and left + w <= x + width and y <= top and top + h <= y + height,
              "character %d's box %r lies outside the entry's %r" % (index, drawn[index], (x, y, width, height)))
    first, second = drawn[:12], drawn[12:]
    check(all(box[1] == first[0][1] for box in first), "the first line's boxes are not on one row: %r" % first)
    check(all(a[0] + a[2] <= b[0] + 1 and a[0] < b[0] for a, b in zip(first, first[1:])),
          "the first line's boxes do not run left to right: %r" % first)
    check(all(box[1] >= first[0][1] + first[0][3] for box in second),
          "the second line's boxes are not below the first: %r" % second)
    check(second[0][0] <= first[1][0], "the second line does not start at the left: %r" % (second[0],))
    text = entry.queryText()
    for index in (0, 4, 6, 10, 12, 17):
        left, top, w, h = drawn[index]
        got = text.getOffsetAtPoint(left + w // 2, top + h // 2, desktop)
        check(got == index, "the point inside character %d's box gives the offset %d" % (index, got))
    # No box: ATK's -1s, which the ATK bridge shifts to (-2, -1, 1, -1).
    past = tuple(text.getCharacterExtents(len(sample) + 5, desktop))
    check(past[3] <= 0, "a character past the end has the box %r" % (past,))
    check(text.getOffsetAtPoint(x - 50, y - 50, desktop) == -1, "a point outside the entry gives a character")
    # Window coordinates are the same boxes without the window's place.
    left, top, _, _ = drawn[6]
    wx, wy, _, _ = tuple(text.getCharacterExtents(6, pyatspi.WINDOW_COORDS))
    fx, fy, _, _ = frame().queryComponent().getExtents(desktop)
    check((wx + fx, wy + fy) == (left, top), "character 6 is at %r in the window, %r on the screen" %
          ((wx, wy), (left, top)))


def case_edits_after_paste(_window):
    """Edits asked for in a row, a paste among them, apply in their order on
    the text each one leaves, with no wait between them."""
    entry = composer()
    if entry is None:
        return
    editable = entry.queryEditableText()
    set_and_copy(entry, "XY", 0, 2)
    # An older text that the frames have shown, then a row of edits: each
    # builds on the one before, the paste's text included.
    check(editable.setTextContents("first"), "setTextContents answered False")
    check(wait_for(lambda: text_of(entry) == "first"), "the text is '%s'" % text_of(entry))
    table = [
        ("set, paste, insert", [("set", "abc"), ("paste", 3), ("insert", 5, "Z")], "abcXYZ"),
        ("paste, delete, insert", [("paste", 0), ("delete", 1, 3), ("insert", 0, "<")], "<XbcXYZ"),
        ("paste, cut, set, insert", [("paste", 7), ("cut", 0, 1), ("set", "new"), ("insert", 3, "!")], "new!"),
    ]
    for what, edits, expected in table:
        for edit in edits:
            if edit[0] == "set":
                check(editable.setTextContents(edit[1]), "%s: setTextContents answered False" % what)
            elif edit[0] == "paste":
                check(editable.pasteText(edit[1]), "%s: pasteText answered False" % what)
            elif edit[0] == "insert":
                check(editable.insertText(edit[1], edit[2], len(edit[2])), "%s: insertText answered False" % what)
            elif edit[0] == "delete":
                check(editable.deleteText(edit[1], edit[2]), "%s: deleteText answered False" % what)
            elif edit[0] == "cut":
                check(editable.cutText(edit[1], edit[2]), "%s: cutText answered False" % what)
        check(wait_for(lambda: text_of(entry) == expected),
              "%s: the text is '%s', not '%s'" % (what, text_of(entry), expected))


def composer_row_shared():
    """Whether the composer shares its row with the Send message button
    (the one-row layout), as drawn: None while either is missing."""
    entry = find(frame(), named(pyatspi.ROLE_ENTRY, "Message"))
    send = find(frame(), named(pyatspi.ROLE_PUSH_BUTTON, "Send message"))
    if entry is None or send is None:
        return None
    _, ey, _, eh = entry.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    _, sy, _, sh = send.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return sy + sh // 2 < ey + eh


def case_composer_layouts(_window):
    """The composer is one object for its life: held by a reader, it stays
    the live, focused entry with its draft while the box switches between
    its one-row and its stacked layouts."""
    entry = composer()
    if entry is None:
        return
    check(entry.queryComponent().grabFocus(), "grabFocus on the composer answered False")
    check(wait_for(lambda: has(entry, pyatspi.STATE_FOCUSED)), "the composer did not take the focus")
    editable = entry.queryEditableText()
    long_draft = "a draft far too long to share its row with the buttons " * 4
    for draft, one_row in (("short", True), (long_draft, False), ("short again", True)):
        check(editable.setTextContents(draft), "setTextContents answered False")
        if not check(wait_for(lambda: composer_row_shared() is one_row),
                     "with the draft %r the box never took its %s layout" %
                     (draft[:20], "one-row" if one_row else "stacked")):
            return
        check(not has(entry, pyatspi.STATE_DEFUNCT), "the held composer went defunct with the draft %r" % draft[:20])
        check(wait_for(lambda: text_of(entry) == draft),
              "the held composer reads %r for %r" % (text_of(entry)[:40], draft[:20]))
        check(has(entry, pyatspi.STATE_FOCUSED), "the held composer lost the focus with the draft %r" % draft[:20])
        now = find(frame(), named(pyatspi.ROLE_ENTRY, "Message"))
        check(now is not None and now == entry and now.path == entry.path,
              "the tree's composer is another object than the one held")


def focused_node():
    return find(frame(), lambda node: has(node, pyatspi.STATE_FOCUSED))


def focused_within(role, name):
    """The focused node when it lies in (or is) a node of `role` named
    `name`."""
    node = focused_node()
    above = node
    while above is not None:
        try:
            if above.getRole() == role and above.name == name:
                return node
            above = above.parent
        except Exception:
            return None
    return None


def clipboard():
    """The desktop clipboard's text, as another program reads it."""
    try:
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                              timeout=10).stdout
    except Exception:
        return None


def set_and_copy(entry, text, start, end):
    """Gives the entry `text` and copies characters `start` to `end` of it
    through the reader, once the text is shown."""
    editable = entry.queryEditableText()
    check(editable.setTextContents(text), "setTextContents answered False")
    check(wait_for(lambda: text_of(entry) == text), "the text is '%s'" % text_of(entry))
    check(editable.copyText(start, end), "copyText answered False")
    check(wait_for(lambda: clipboard() == text[start:end]),
          "after copyText(%d, %d) the clipboard holds %r" % (start, end, clipboard()))


def case_clipboard(_window):
    """Copy, cut and paste through EditableText go through the desktop's
    clipboard."""
    entry = composer()
    if entry is None:
        return
    editable = entry.queryEditableText()
    set_and_copy(entry, "alpha beta", 0, 5)
    check(text_of(entry) == "alpha beta", "copyText changed the text to '%s'" % text_of(entry))
    check(editable.pasteText(10), "pasteText answered False")
    check(wait_for(lambda: text_of(entry) == "alpha betaalpha"), "after pasteText(10) the text is '%s'" %
          text_of(entry))
    check(editable.cutText(0, 6), "cutText answered False")
    check(wait_for(lambda: text_of(entry) == "betaalpha"), "after cutText(0, 6) the text is '%s'" % text_of(entry))
    check(wait_for(lambda: clipboard() == "alpha "), "after cutText the clipboard holds %r" % clipboard())
    # What another program put on the clipboard pastes too.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input="outside ", text=True, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(wait_for(lambda: clipboard() == "outside "), "xclip's text never reached the clipboard")
    check(editable.pasteText(0), "pasteText answered False")
    check(wait_for(lambda: text_of(entry) == "outside betaalpha"), "after pasting xclip's text the text is '%s'" %
          text_of(entry))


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
    # The keyboard went into what opened, to a node a reader can name.
    focus = wait_for(lambda: focused_within(pyatspi.ROLE_DIALOG, button.name), limit=10)
    seen = focused_node()
    check(focus is not None and focus.name != "",
          "the press on '%s' left the focus on %s" %
          (name, "nothing" if seen is None else "%s '%s'" % (seen.getRoleName(), seen.name)))
    if closes:
        do_action(button, "click")
        check(wait_for(lambda: len(dialogs()) == before), "a second press on '%s' left its menu open" % name)


def case_menus(window):
    """The composer's and the sidebar's menu buttons open when pressed."""
    the_frame()
    activate(window)
    for name in ("Arrange threads", "Open a project tab"):
        press_opens(name)
    press_opens("Attachments and actions")


def case_thread_menus(window, branch, agent):
    """A thread's own menu, the composer's branch button (named by the
    branch) and its agent and model picker (named by the agent) open when
    pressed."""
    the_frame()
    activate(window)
    press_opens("Thread actions")
    press_opens(branch, match=named(pyatspi.ROLE_PUSH_BUTTON, branch))
    press_opens(agent, match=named(pyatspi.ROLE_PUSH_BUTTON, agent))


def case_settings_texts(window):
    """The settings page's row titles and the zoom's value are in the tree,
    each read as drawn."""
    if not open_section(window, "Appearance"):
        return
    for title in ("Size of text and controls", "Brightness"):
        label = wait_node(named(pyatspi.ROLE_LABEL, title), "'%s' row title" % title)
        if label is not None:
            check(label.queryText().getText(0, -1) == title, "the title '%s' reads %r" %
                  (title, label.queryText().getText(0, -1)))
    zoom = wait_node(named(pyatspi.ROLE_LABEL, "100%"), "zoom value")
    if zoom is not None:
        check(zoom.queryText().getText(0, -1) == "100%", "the zoom value reads %r" % zoom.queryText().getText(0, -1))


def case_picker_values(window, agent):
    """The agent and model picker's tiles read their values after their
    names, and the agents read as choices with the current one checked."""
    the_frame()
    activate(window)
    press_opens(agent, closes=False, match=named(pyatspi.ROLE_PUSH_BUTTON, agent))
    for title in ("Model", "Mode", "Permissions"):
        tile = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, title), "'%s' tile" % title)
        if tile is not None:
            check(tile.description != "", "the '%s' tile reads no value" % title)
    agents = wait_for(lambda: find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_RADIO_BUTTON and
                                       node.name in ("Codex", "Claude Code", "Cursor", "Pi", "OpenCode")))
    if not check(agents, "the agents are no choices"):
        return
    checked = [node.name for node in agents if has(node, pyatspi.STATE_CHECKED)]
    check(checked == [agent], "the agents checked: %s, not the current %s" % (checked, agent))


def case_states(_window):
    """What a reader says of the AI page's controls."""
    the_frame()
    send = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "Send message"), "Send message button")
    if send is not None:
        check(not has(send, pyatspi.STATE_ENABLED) and not has(send, pyatspi.STATE_SENSITIVE),
              "the greyed Send message reads as enabled")
    for name in names_of_role(frame(), pyatspi.ROLE_TOOL_TIP):
        check(name != "", "a tool tip without a name")
    for name in names_of_role(frame(), pyatspi.ROLE_PUSH_BUTTON):
        check("Ctrl+" not in name, "the button '%s' carries its shortcut in its name" % name)


def attributes(node):
    """The node's object attributes as a dictionary."""
    out = {}
    try:
        for pair in node.getAttributes():
            name, _, value = pair.partition(":")
            out[name] = value
    except Exception:
        pass
    return out


def key_binding(node, name="click"):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return None
    for index in range(action.nActions):
        if action.getName(index) == name:
            return action.getKeyBinding(index)
    return None


def case_keys(_window):
    """Controls are named without their keys; the keys are the press's key
    binding in ATK's "mnemonic;sequence;shortcut" form, and the node's
    shortcut attribute."""
    the_frame()
    tab, button = pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON
    table = [("AI", "Ctrl+1", tab), ("Files", "Ctrl+2", tab), ("Toggle sidebar", "Ctrl+B", button),
             ("New thread", "Ctrl+N", button), ("Search threads", "Ctrl+K", button),
             ("Open a project tab", "Ctrl+T", button)]
    for name, keys, role in table:
        button = wait_node(named(role, name), "'%s' control" % name)
        if button is None:
            continue
        got = key_binding(button)
        check(got == ";;" + keys, "'%s' has the key binding %r, not %r" % (name, got, ";;" + keys))
        check(attributes(button).get("keyshortcuts") == keys,
              "'%s' has the attributes %r" % (name, attributes(button)))
    for name in names_of_role(frame(), pyatspi.ROLE_PUSH_BUTTON):
        check(" \u00b7 " not in name and "Ctrl+" not in name, "the button '%s' carries its keys in its name" % name)


def case_names_and_keys(window):
    """Controls of the Files and settings pages are named without their
    keys, which are the press's key binding."""
    the_frame()

    def keys_apart(table):
        for name, keys in table:
            button = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, name), "'%s' button" % name)
            if button is not None:
                got = key_binding(button)
                check(got == ";;" + keys, "'%s' has the key binding %r, not %r" % (name, got, ";;" + keys))
        for name in names_of_role(frame(), pyatspi.ROLE_PUSH_BUTTON):
            check(" \u00b7 " not in name and "Ctrl+" not in name and "F5" not in name,
                  "the button '%s' carries its keys in its name" % name)
    keys_apart([("Refresh files", "F5")])
    activate(window)
    key("ctrl+comma")
    keys_apart([("Back to workspace", "Escape"), ("Zoom out", "Ctrl+-"), ("Zoom in", "Ctrl+=")])


def thread_rows():
    """The Threads list and its items, in order."""
    threads = find(frame(), named(pyatspi.ROLE_LIST, "Threads"))
    if threads is None:
        return None, []
    return threads, find_all(threads, lambda node: node.getRole() == pyatspi.ROLE_LIST_ITEM)


def case_thread_list(window):
    """The thread list is a list of focusable items, each with its place in
    the list, the current thread's row selected; a reader's focus on another
    row makes it the current one, and it then has the focus."""
    the_frame()
    activate(window)
    # A thread with a draft is kept, so each New thread adds a row.
    for draft in ("first draft", "second draft"):
        entry = composer()
        if entry is None:
            return
        entry.queryEditableText().setTextContents(draft)
        check(wait_for(lambda: text_of(entry) == draft), "the draft '%s' never became the text" % draft)
        new = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "New thread"), "New thread button")
        if new is None:
            return
        before = len(thread_rows()[1])
        check(do_action(new, "click"), "the press on New thread answered False")
        check(wait_for(lambda: len(thread_rows()[1]) > before), "New thread added no row")
    threads, items = thread_rows()
    if not check(threads is not None and len(items) == 3,
                 "the Threads list has %d items" % len(items)):
        return
    for index, item in enumerate(items):
        check(item.parent is not None and item.parent.getRole() == pyatspi.ROLE_LIST,
              "row %d is not an item of the list itself" % index)
        check(has(item, pyatspi.STATE_FOCUSABLE), "row %d '%s' is not focusable" % (index, item.name))
        place = attributes(item)
        check(place.get("posinset") == str(index + 1) and place.get("setsize") == "3",
              "row %d has the place %r" % (index, place))
    current = [index for index, item in enumerate(items) if has(item, pyatspi.STATE_SELECTED)]
    if not check(len(current) == 1, "the rows selected: %s" % current):
        return
    other = 0 if current[0] != 0 else len(items) - 1
    check(items[other].queryComponent().grabFocus(), "grabFocus on row %d answered False" % other)

    def focused_row():
        rows = thread_rows()[1]
        for item in rows:
            if has(item, pyatspi.STATE_FOCUSED):
                return item
        return None
    row = wait_for(focused_row)
    check(row is not None, "no row has the focus after grabFocus")
    if row is not None:
        check(attributes(row).get("posinset") == str(other + 1),
              "the focused row is %r, not row %d" % (attributes(row), other))
        check(wait_for(lambda: has(focused_row(), pyatspi.STATE_SELECTED)), "the focused row is not selected")


def case_scrolled(window):
    """A control scrolled out of its box is not showing; a reader's press
    reaches it where it is, as a GTK button's does, and nothing scrolls
    (no object offers Component.scrollTo)."""
    if not open_section(window, "Keyboard shortcuts"):
        return
    changes = lambda: find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                               node.name.startswith("Change "))
    check(wait_for(lambda: len(changes()) > 10), "the Shortcuts section shows %d Change buttons" % len(changes()))
    hidden = [node for node in changes() if not has(node, pyatspi.STATE_SHOWING)]
    if not check(hidden, "every Change button reads as showing: the section never scrolls out of view"):
        return
    for node in hidden:
        check(not has(node, pyatspi.STATE_VISIBLE), "'%s' is scrolled out but visible" % node.name)
    # The last one: pressed through the reader, it starts recording its
    # keys, which turns it into Cancel, still out of view.
    last = hidden[-1]
    label = last.name[len("Change "):]
    extents = last.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(do_action(last, "click"), "the press on '%s' answered False" % last.name)
    cancel = wait_for(lambda: find(frame(), named(pyatspi.ROLE_PUSH_BUTTON, "Cancel " + label)))
    check(cancel is not None, "the press on 'Change %s' did not reach it" % label)
    if cancel is not None:
        check(not has(cancel, pyatspi.STATE_SHOWING), "the press on 'Change %s' scrolled it into view" % label)
        moved = cancel.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(moved.y == extents.y, "the press moved 'Change %s' from y %d to %d" % (label, extents.y, moved.y))
        check(do_action(cancel, "click"), "the press on 'Cancel %s' answered False" % label)
        check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_PUSH_BUTTON, "Change " + label)) is not None),
              "'Cancel %s' did not stop the recording" % label)
    # Neither a control in a scrolling box nor one in none scrolls itself
    # into view.
    for node, what in ((last, "'Change %s'" % label), (find(frame(), named(pyatspi.ROLE_PAGE_TAB, "Files")),
                                                        "the rail's Files tab")):
        if node is not None and not has(node, pyatspi.STATE_DEFUNCT):
            check(not node.queryComponent().scrollTo(pyatspi.SCROLL_ANYWHERE), "scrollTo on %s answered True" % what)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def activate(window, env=None):
    """Gives the program's window the keyboard, as a click on it would."""
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def settings_sections(window):
    """Opens the settings page with its key: its "Settings sections" tab list
    and the list's tabs, or None and no tabs when the list never shows."""
    the_frame()
    activate(window)
    key("ctrl+comma")
    tabs = wait_node(named(pyatspi.ROLE_PAGE_TAB_LIST, "Settings sections"), "Settings sections tab list")
    if tabs is None:
        return None, []
    return tabs, [tabs.getChildAtIndex(index) for index in range(tabs.childCount)]


def open_section(window, name):
    """Opens the settings page and its section of this name through the
    sections' Selection; whether it could."""
    tabs, items = settings_sections(window)
    if tabs is None:
        return False
    found = [index for index, item in enumerate(items) if item.name == name]
    if not check(found, "no %s section: %s" % (name, [item.name for item in items])):
        return False
    return check(tabs.querySelection().selectChild(found[0]), "selectChild(%s) answered False" % name)


def case_settings(window):
    """The settings page: its sections a tab list with a Selection that
    switches the section, and the current theme a checked radio button."""
    tabs, items = settings_sections(window)
    if tabs is None:
        return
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


def case_slider_value(window):
    """A value a reader sets on a slider is the slider's value: within its
    range and on its step."""
    if not open_section(window, "Appearance"):
        return
    slider = wait_node(named(pyatspi.ROLE_SLIDER, "Border brightness"), "Border brightness slider")
    if slider is None:
        return
    value = slider.queryValue()
    low, high, step = value.minimumValue, value.maximumValue, value.minimumIncrement
    check(high > low and step > 0, "the slider's range is %r to %r by %r" % (low, high, step))
    # Places on the step within the range: the slider's own grid.
    first = (int(low // step) + 2) * step
    for asked, expected in ((first + step, first + step), (high + 50, high), (first + 0.4 * step, first)):
        value.currentValue = asked
        check(wait_for(lambda: abs(slider.queryValue().currentValue - expected) < 1e-6),
              "after setting %r the slider holds %r, not %r" % (asked, slider.queryValue().currentValue, expected))


def radios(accept):
    """The radio buttons whose names `accept` takes, in tree order."""
    return find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_RADIO_BUTTON and accept(node.name))


def checked_names(nodes):
    return [node.name for node in nodes if has(node, pyatspi.STATE_CHECKED)]


def choice_checked(what, accept, count, current):
    """The set of `count` choices that `accept` names reads as radio
    buttons with only `current` checked (none with None); the set."""
    shown = wait_for(lambda: len(radios(accept)) == count and radios(accept))
    if not check(shown, "%s: %d radio buttons, not %d: %s" %
                 (what, len(radios(accept)), count, [node.name for node in radios(accept)])):
        return []
    want = [] if current is None else [current]
    check(wait_for(lambda: checked_names(radios(accept)) == want, limit=10),
          "%s: checked %s, not %s" % (what, checked_names(radios(accept)), want))
    return shown


def press_checks(what, accept, name):
    """A reader's press on the choice `name` of the set makes it the one
    checked."""
    node = find(frame(), lambda node: node.getRole() == pyatspi.ROLE_RADIO_BUTTON and node.name == name)
    if not check(node is not None, "%s: no choice '%s'" % (what, name)):
        return
    check(do_action(node, "click"), "the press on '%s' answered False" % name)
    check(wait_for(lambda: checked_names(radios(accept)) == [name]),
          "%s: after the press on '%s' the checked are %s" % (what, name, checked_names(radios(accept))))


# The gallery's pictures by what they show.
PICTURES = ["Dark plum character pattern", "Dark purple character pattern", "Pink and lavender character pattern",
            "Dark teal and olive character pattern", "Dark rust character pattern", "Dark teal character pattern",
            "Pale blue character pattern", "Dark olive brown character pattern", "Dark violet character pattern",
            "Dark olive green character pattern", "Cream and yellow character pattern", "Dark navy character pattern",
            "Dark forest green character pattern", "Dark maroon character pattern", "Pale mint character pattern",
            "Dark green character pattern", "Dark copper character pattern", "Dark sea green character pattern",
            "Pale pink character pattern", "Deep green character pattern",
            "Green and teal strokes over gold and navy", "Green and blue strokes over plum",
            "Blue and teal strokes over violet", "Green strokes over sage"]


def case_choices(window):
    """The sidebar's arrangement and the settings page's look read as sets
    of radio buttons with the choice in force checked, and a choice pressed
    becomes the checked one."""
    the_frame()
    activate(window)
    press_opens("Arrange threads", closes=False)
    sets = [("Status", ("Active", "Archived (0)"), "Active"),
            ("Group by", ("None", "Date", "Provider", "Custom groups", "Inbox"), "None"),
            ("Sort by", ("Date created", "Last activity", "Name"), "Date created")]
    for what, names, current in sets:
        choice_checked(what, lambda name, names=names: name in names, len(names), current)
    key("Escape")
    if not open_section(window, "Appearance"):
        return
    modes = lambda name: name in ("Dark", "Light")
    choice_checked("Color mode", modes, 2, "Light")
    press_checks("Color mode", modes, "Dark")
    colours = lambda name: name.endswith(" surface")
    choice_checked("Surface color", colours, 8, "Theme surface")
    press_checks("Surface color", colours, "Teal surface")
    borders = lambda name: name.endswith(" border")
    choice_checked("Border style", borders, 5, "Soft border")
    press_checks("Border style", borders, "Glow border")
    pictures = lambda name: name in PICTURES
    choice_checked("Pictures", pictures, 24, None)
    press_checks("Pictures", pictures, "Pink and lavender character pattern")


def screen_pixels(area):
    """The screen's pixels in `area` (x, y, width, height) as (row stride,
    channels, bytes), read as another X client reads them; None when they
    cannot be read."""
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    x, y, width, height = area
    shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
    if shot is None:
        return None
    return (shot.get_rowstride(), shot.get_n_channels(), shot.get_pixels())


def still_pixels(area):
    """The pixels of `area` once two readings a while apart agree: the
    frame the program drew last, not one on its way."""
    last = None
    deadline = time.monotonic() + 15
    while True:
        pump()
        now = screen_pixels(area)
        if now is not None and now == last:
            return now
        if time.monotonic() >= deadline:
            return now
        last = now
        time.sleep(0.2)


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.x, box.y, box.width, box.height)
    except Exception:
        return None


def grown(box, by):
    return (box[0] - by, box[1] - by, box[2] + 2 * by, box[3] + 2 * by)


def inside(box, area):
    return (box[0] >= area[0] and box[1] >= area[1] and box[0] + box[2] <= area[0] + area[2] and
            box[1] + box[3] <= area[1] + area[3])


def changed_pixels(before, after, area, box, left_out):
    """How many pixels of `box` (screen coordinates, cut to `area`, the
    rectangle both readings cover) differ between the two readings, but
    for those in `left_out`."""
    stride, channels, one = before
    _, _, two = after
    count = 0
    x0, y0 = max(box[0], area[0]), max(box[1], area[1])
    x1, y1 = min(box[0] + box[2], area[0] + area[2]), min(box[1] + box[3], area[1] + area[3])
    for y in range(y0, y1):
        row = (y - area[1]) * stride
        for x in range(x0, x1):
            if left_out and left_out[0] <= x < left_out[0] + left_out[2] and left_out[1] <= y < left_out[1] + left_out[3]:
                continue
            at = row + (x - area[0]) * channels
            if one[at:at + 3] != two[at:at + 3]:
                count += 1
    return count


def key_of(node):
    """Which node it is: its role, name and object path. Not its place in
    the tree, which moves while the node stays what it is: the picture
    chosen a moment ago brings its own row above the pictures once it has
    loaded, and a focused picture read again then is no move of the focus."""
    try:
        return (node.getRoleName(), node.name, node.path)
    except Exception:
        return None


def within_node(node, ancestor):
    above = node
    try:
        while above is not None:
            if above == ancestor:
                return True
            above = above.parent
    except Exception:
        return False
    return False


def tab_to(previous, keys="Tab"):
    """Presses `keys` and waits for the focus to leave the node `previous`
    (a key_of); the node focused then, or None."""
    key(keys)
    return wait_for(lambda: focused_node() is not None and key_of(focused_node()) != previous and focused_node(),
                    limit=15)


def tab_round(limit=200):
    """Presses Tab from the focused node until the focus comes round to the
    first stop it reached: each stop in turn. A Tab that moves the focus
    nowhere, or no way round in `limit` presses, fails the case and ends
    the walk."""
    previous = key_of(focused_node()) if focused_node() is not None else None
    first = None
    for _ in range(limit):
        node = tab_to(previous)
        if not check(node is not None, "Tab after %s moved the focus nowhere" % (previous,)):
            return
        here = key_of(node)
        if here == first:
            return
        first = first or here
        previous = here
        yield node
    check(False, "%d Tabs never came round to the first stop" % limit)


# The least number of pixels around a control that must change as the
# keyboard's focus reaches it: a ring two pixels wide round the smallest
# control of the page (a 24 pixel swatch) changes a few hundred.
RING_PIXELS = 40


def appearance_page(window):
    """The settings page's pane and its "Appearance" heading, once the
    Appearance section is open; (None, None) when any is missing."""
    if not open_section(window, "Appearance"):
        return None, None
    pane = wait_node(named(pyatspi.ROLE_PANEL, "Settings page"), "Settings page")
    heading = wait_node(named(pyatspi.ROLE_HEADING, "Appearance"), "Appearance heading")
    if pane is None or heading is None:
        return None, None
    return pane, heading


def case_settings_walk(window):
    """Tab walks every stop of the settings page: each focused control is
    scrolled into view, whole, and shows a focus ring (the pixels around it
    differ from a frame at the same scroll in which it is not focused); the
    24 pictures are stops of the walk."""
    pane, heading = appearance_page(window)
    if pane is None:
        return
    area = extents(pane)
    before, mark = still_pixels(area), extents(heading)
    previous_box = None
    stops = []
    for node in tab_round():
        here = key_of(node)
        if not within_node(node, pane):
            before, mark, previous_box = still_pixels(area), extents(heading), None
            continue
        stops.append(node.name)
        # Where it stands once the frames the move asked for are drawn: the
        # control in view and a picture moved on from the one before the
        # Tab (a loaded machine may draw them well after two still readings).
        wait_for(lambda: (lambda box: box is not None and inside(box, area))(extents(node)), limit=15)

        def drawn():
            # Without a scroll, the ring's own frame; with one, any frame
            # after the one before the Tab.
            shown, box = still_pixels(area), extents(node)
            if shown is None or box is None:
                return None
            if extents(heading) != mark:
                return shown if shown != before else None
            around = changed_pixels(before, shown, area, grown(box, 6), grown(previous_box, 6) if previous_box else None)
            return shown if around >= RING_PIXELS else None
        focused = wait_for(drawn, limit=15)
        if focused is None:
            focused = still_pixels(area)
        box = extents(node)
        now = extents(heading)
        check(box is not None and inside(box, area),
              "Tab stop '%s' at %s is not whole inside the page %s" % (node.name, box, area))
        # An unfocused frame at this scroll: the one before this Tab, or,
        # when this Tab scrolled the page, the one after Shift+Tab.
        reference, left_out = (before, previous_box) if now == mark else (None, None)
        if reference is None:
            back = tab_to(here, "shift+Tab")
            if back is not None and extents(heading) == now:
                reference, left_out = still_pixels(area), extents(back)
            again = tab_to(key_of(back) if back is not None else None)
            if again is None or key_of(again) != here or extents(heading) != now:
                check(False, "Shift+Tab and Tab round '%s' did not come back to it at its place" % node.name)
                return
        if not check(reference is not None, "no frame shows '%s' unfocused at its place" % node.name):
            continue
        if box is not None and focused is not None:
            changed = changed_pixels(reference, focused, area, grown(box, 6), grown(left_out, 6) if left_out else None)
            check(changed >= RING_PIXELS, "Tab stop '%s' at %s shows no focus ring: %d pixels around it changed" %
                  (node.name, box, changed))
        before, mark, previous_box = focused, now, box
    missing = [name for name in PICTURES if name not in stops]
    check(not missing, "the pictures %s are no Tab stops; the stops: %s" % (missing, stops))
    print("stops: %s" % stops, flush=True)


def press_on(name, keys):
    """Tabs to the control named `name` and presses `keys` on it, held as a
    hand holds them; whether it was reached."""
    previous = key_of(focused_node()) if focused_node() is not None else None
    for _ in range(200):
        node = tab_to(previous)
        if node is None:
            break
        previous = key_of(node)
        if node.name == name:
            subprocess.run(["xdotool", "keydown", keys, "sleep", "0.08", "keyup", keys], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return True
    return check(False, "Tab never reached '%s'" % name)


def case_settings_keys(window):
    """Space or Enter on the control the keyboard focused chooses it: the
    dark mode, a picture and a border style, each then the checked one of
    its set."""
    if not open_section(window, "Appearance"):
        return
    for name, keys, accept in (("Dark", "space", lambda name: name in ("Dark", "Light")),
                               ("Pink and lavender character pattern", "space", lambda name: name in PICTURES),
                               ("Glow border", "Return", lambda name: name.endswith(" border"))):
        if press_on(name, keys):
            check(wait_for(lambda: checked_names(radios(accept)) == [name]),
                  "%s on '%s' left %s checked" % (keys, name, checked_names(radios(accept))))


def text_nodes(root, out=None):
    """The nodes with the Text interface under `root`, in reading order."""
    out = [] if out is None else out
    if root is None:
        return out
    try:
        root.queryText()
        out.append(root)
    except NotImplementedError:
        pass
    for index in range(root.childCount):
        text_nodes(root.getChildAtIndex(index), out)
    return out


def read_texts(root):
    """The texts of the nodes with the Text interface under `root`, in
    reading order (depth first, children in their order)."""
    return [node.queryText().getText(0, -1) for node in text_nodes(root)]


def check_drawn_characters(node, what):
    """Each character of a read-only text has a box inside the node where it
    was drawn, and the point at a box's middle gives that character."""
    text = node.queryText()
    value = text.getText(0, -1)
    desktop = pyatspi.DESKTOP_COORDS
    boxes = [tuple(text.getCharacterExtents(i, desktop)) for i in range(len(value))]
    x, y, width, height = node.queryComponent().getExtents(desktop)
    for index, (left, top, w, h) in enumerate(boxes):
        if value[index] == "\n":
            continue
        if not check(w > 0 and h > 0 and x - 1 <= left and left + w <= x + width + 1 and y - 1 <= top and
                     top + h <= y + height + 1,
                     "%s: character %d (%r) has the box %r in the node's %r" %
                     (what, index, value[index], boxes[index], (x, y, width, height))):
            return
        got = text.getOffsetAtPoint(left + w // 2, top + h // 2, desktop)
        if not check(got == index, "%s: the middle of character %d's box gives the offset %d" % (what, index, got)):
            return
    row = [box for box in boxes[:len(value.split("\n")[0])] if box[1] == boxes[0][1]]
    check(all(a[0] < b[0] for a, b in zip(row, row[1:])), "%s: the first row does not run left to right: %r" %
          (what, row))


def case_transcript(_window, prompt, reply):
    """The prompt and the reply each read as a node's text, the prompt
    first, once the reply has settled, each character where it is drawn."""
    the_frame()

    def in_order():
        texts = read_texts(frame())
        if prompt not in texts:
            return None
        after = texts[texts.index(prompt) + 1:]
        return reply in after
    if not check(wait_for(in_order), "the prompt '%s' and then the reply '%s' are not in the texts %r" %
                 (prompt, reply, read_texts(frame()))):
        return
    for node in text_nodes(frame()):
        shown = node.queryText().getText(0, -1)
        if shown in (prompt, reply):
            check_drawn_characters(node, "'%s'" % shown)


def focused_is(role, name):
    node = focused_node()
    try:
        return node if node is not None and node.getRole() == role and node.name == name else None
    except Exception:
        return None


def case_message_buttons(_window, prompt, reply):
    """Tab into the conversation puts the reader on its latest message, the
    reply, at once; Up goes to the prompt. Tab from the conversation
    reaches its current message's buttons, in order, each a push button
    named for what it does, the focus while the keys are on it; Enter on
    "Copy message" copies the message, and Escape gives the focus back to
    the message."""
    the_frame()
    if not check(wait_for(lambda: reply in read_texts(frame())), "the reply '%s' never settled" % reply):
        return
    node = focused_node()
    for _ in range(40):
        if wait_for(lambda: focused_is(pyatspi.ROLE_LIST_ITEM, reply), limit=2):
            break
        node = tab_to(key_of(node) if node is not None else None)
    if not check(focused_is(pyatspi.ROLE_LIST_ITEM, reply),
                 "no Tab reached the conversation's reply: the focus is on %s" % described(focused_node())):
        return
    check(within_node(focused_node(), find(frame(), named(pyatspi.ROLE_LIST, "Conversation"))),
          "the reply with the focus is not inside the conversation")
    key("Up")
    if not check(wait_for(lambda: focused_is(pyatspi.ROLE_LIST_ITEM, prompt)),
                 "Up did not reach the prompt: the focus is on %s" % described(focused_node())):
        return
    for name in ("Copy message", "Edit message", "Rewind to here\u2026", "Fork from here"):
        key("Tab")
        check(wait_for(lambda: focused_is(pyatspi.ROLE_PUSH_BUTTON, name), limit=15),
              "Tab did not reach the push button '%s': the focus is on %s" % (name, described(focused_node())))
    for _ in range(3):
        key("shift+Tab")
    copy = wait_for(lambda: focused_is(pyatspi.ROLE_PUSH_BUTTON, "Copy message"), limit=15)
    if not check(copy is not None, "Shift+Tab did not come back to 'Copy message': the focus is on %s" %
                 described(focused_node())):
        return
    check(within_node(copy, find(frame(), named(pyatspi.ROLE_LIST, "Conversation"))),
          "'Copy message' is not inside the conversation")
    key("Return")
    check(wait_for(lambda: clipboard() == prompt), "Enter on 'Copy message' put %r on the clipboard" % clipboard())
    key("Escape")
    check(wait_for(lambda: focused_is(pyatspi.ROLE_LIST_ITEM, prompt)),
          "Escape did not give the focus back to the prompt: it is on %s" % described(focused_node()))


def case_terminal(window, marker):
    """The Terminal page's terminal is a node of the terminal role that has
    the reader's focus while it has the keys; its text is the lines it
    shows, what a command printed among them (an event says it came), with
    the caret on the prompt's line after it."""
    the_frame()
    activate(window)
    terminal = wait_node(lambda node: node.getRole() == pyatspi.ROLE_TERMINAL, "terminal")
    if terminal is None:
        return
    check(wait_for(lambda: has(terminal, pyatspi.STATE_FOCUSED)), "the terminal is not focused while it has the keys")
    check(has(terminal, pyatspi.STATE_EDITABLE), "the terminal is not editable")
    events = Events("object:text-changed:insert")

    def text():
        try:
            return terminal.queryText().getText(0, -1)
        except Exception:
            return ""
    # Written as two words so that the command line itself never holds the
    # printed one.
    subprocess.run(["xdotool", "type", "--delay", "20", "echo %s-%s" % (marker, marker)], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    key("Return")
    printed = "%s-%s" % (marker, marker)

    def printed_line():
        lines = text().split("\n")
        return any(line == printed for line in lines)
    if not check(wait_for(printed_line), "the terminal's text never showed the printed line '%s': %r" %
                 (printed, text())):
        return
    check(wait_for(lambda: events.count("object:text-changed:insert") >= 1),
          "no text-changed:insert for the new output")
    lines = text().split("\n")
    at = [i for i, line in enumerate(lines) if line == printed][-1]
    caret = terminal.queryText().caretOffset
    before = sum(len(line) + 1 for line in lines[:at + 1])
    check(caret > before, "the caret (%d) is not on a line after the printed one (which ends at %d)" %
          (caret, before))

def case_reply_lines(_window):
    """A reply's inline code and list items read on the lines they are
    drawn on; the reply's header reads as drawn; every button is named."""
    the_frame()

    def reply():
        return next((text for text in read_texts(frame()) if "here." in text and "item two" in text and
                     "REPLY" not in text), None)
    text = wait_for(reply)
    if not check(text is not None, "no text holds the reply: %r" % read_texts(frame())):
        return
    check("Use the code here." in text, "the inline code is not read within its sentence: %r" % text)
    for item in ("item one", "item two"):
        line = next((line for line in text.split("\n") if item in line), "")
        check(line.strip() != item and line.strip().startswith("\u2022"),
              "the item '%s' is not read after its bullet on one line: %r" % (item, text))
    header = find(frame(), lambda node: node.getRole() == pyatspi.ROLE_LABEL and node.description == "Claude Code")
    if check(header is not None, "no reply header described as Claude Code"):
        shown = header.queryText().getText(0, -1)
        check(shown != "" and shown == header.name and "Claude Code" not in shown,
              "the header reads %r named %r" % (shown, header.name))
        check_drawn_characters(header, "the reply header")
    for name in names_of_role(frame(), pyatspi.ROLE_PUSH_BUTTON):
        check(name != "", "a push button without a name")


def case_reply_holds(_window, *words):
    """A reply reads as text that holds each of `words`, the lines drawn
    where the view shows it; no line reads as the markers of a nesting."""
    the_frame()

    def reply():
        return next((text for text in read_texts(frame()) if all(word in text for word in words)), None)
    text = wait_for(reply)
    if not check(text is not None, "no text holds %r: %r" % (words, [t[:200] for t in read_texts(frame())])):
        return
    check(all(len(line) < 1000 for line in text.split("\n")), "a line of the reply reads as its markers")


def case_close_question(window):
    """The question asked before a project with unsaved text closes is a
    dialog named by the question and described by its detail, holding one
    push button per answer; the dialog has the focus, Tab moves it to the
    first answer and on to the other one, Escape closes the question and
    keeps editing, and a press on "Discard changes" closes the project."""
    the_frame()
    row = wait_node(named(pyatspi.ROLE_TABLE_CELL, "README.md"), "README.md row")
    if row is None:
        return
    check(do_action(row, "click"), "the press on README.md answered False")

    def editor():
        def opened(node):
            try:
                return has(node, pyatspi.STATE_EDITABLE) and text_of(node).startswith("# api")
            except Exception:
                return False
        return find(frame(), opened)
    shown = wait_for(editor)
    if not check(shown is not None, "README.md never shows in an editable text"):
        return
    check(shown.queryEditableText().insertText(0, "Q", 1), "the insert answered False")
    check(wait_for(lambda: editor() is None), "the editor never took the inserted text")
    question = "This project has unsaved files"
    activate(window)
    key("ctrl+shift+w")
    dialog = wait_node(named(pyatspi.ROLE_DIALOG, question), "dialog named by the question")
    if dialog is None:
        return
    check(dialog.description == "Keep editing to save your changes, or discard them and close the project.",
          "the dialog is described as %r" % dialog.description)
    answers = [node.name for node in find_all(dialog, lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON)]
    check(answers == ["Keep editing", "Discard changes"], "the dialog's push buttons are %r" % answers)
    check(wait_for(lambda: focused_is(pyatspi.ROLE_DIALOG, question)),
          "the focus is not on the dialog but on %r" % getattr(focused_node(), "name", None))
    key("Tab")
    check(wait_for(lambda: focused_within(pyatspi.ROLE_PUSH_BUTTON, "Keep editing")),
          "Tab did not move the focus to Keep editing but to %r" % getattr(focused_node(), "name", None))
    key("Tab")
    check(wait_for(lambda: focused_within(pyatspi.ROLE_PUSH_BUTTON, "Discard changes")),
          "Tab did not move the focus to Discard changes")
    key("Escape")
    check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_DIALOG, question)) is None),
          "Escape left the question up")
    check(find(frame(), named(pyatspi.ROLE_TABLE_CELL, "README.md")) is not None, "the project closed")
    # Asked again, a reader's press on the other answer discards and closes.
    key("ctrl+shift+w")
    discard = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "Discard changes"), "Discard changes button")
    if discard is None:
        return
    check(do_action(discard, "click"), "the press on Discard changes answered False")
    check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_TABLE_CELL, "README.md")) is None),
          "the press on Discard changes left the project open")


def focus_event_for(events, node):
    """Whether a focus event named by `node` reached the client."""
    name = node.name if node is not None else None
    return any(kind == "object:state-changed:focused" and source == name and detail == 1
               for kind, source, detail in events.seen)


def described(node):
    return "nothing" if node is None else "%s '%s'" % (node.getRoleName(), node.name)


def dialogs():
    return find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_DIALOG)


def escape_gives_back(opener, what, before):
    """Once `what` (a menu or popover, which made the dialogs more than
    `before`) took the focus from `opener`, Escape closes it and gives the
    focus back to `opener`, with the focus event a reader speaks."""
    check(wait_for(lambda: focused_node() is not None and not has(opener, pyatspi.STATE_FOCUSED)),
          "%s did not take the focus" % what)
    events = Events("object:state-changed:focused")
    key("Escape")
    check(wait_for(lambda: len(dialogs()) == before), "Escape left %s open" % what)
    check(wait_for(lambda: has(opener, pyatspi.STATE_FOCUSED)),
          "after Escape on %s the focus is on %s, not '%s'" % (what, described(focused_node()), opener.name))
    check(wait_for(lambda: focus_event_for(events, opener)),
          "no focus event for '%s' after Escape: %s" % (opener.name, events.seen))


def case_menu_focus_back(window):
    """Escape on the project menu gives the focus to the window itself, no
    control of the page, whether its button or Ctrl+T (from the composer)
    opened it: neither opener has the focus back. A reader then stands on
    the panel of the page shown, which stands for the window's focus."""
    the_frame()
    activate(window)
    button = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "Open a project tab"), "'Open a project tab' button")
    entry = composer()
    if button is None or entry is None:
        return

    def on_window():
        node = focused_node()
        return (node is None or node.name == "" or node.getRole() == pyatspi.ROLE_FRAME
                or (node.getRole() == pyatspi.ROLE_PANEL and node.name in RAIL))

    for how in ("its button", "Ctrl+T"):
        if how == "Ctrl+T":
            check(entry.queryComponent().grabFocus(), "grabFocus on the composer answered False")
            check(wait_for(lambda: has(entry, pyatspi.STATE_FOCUSED)), "the composer did not take the focus")
        before = len(dialogs())
        if how == "Ctrl+T":
            key("ctrl+t")
        else:
            check(do_action(button, "click"), "the press on 'Open a project tab' answered False")
        if not check(wait_for(lambda: len(dialogs()) > before), "%s opened no project menu" % how):
            continue
        check(wait_for(lambda: focused_node() is not None and not has(entry, pyatspi.STATE_FOCUSED)
                       and not has(button, pyatspi.STATE_FOCUSED)),
              "the menu opened by %s did not take the focus" % how)
        key("Escape")
        check(wait_for(lambda: len(dialogs()) == before), "Escape left the menu opened by %s open" % how)
        check(wait_for(on_window),
              "after Escape on the menu opened by %s the focus is on %s, not the window" % (how, described(focused_node())))
        check(not has(button, pyatspi.STATE_FOCUSED) and not has(entry, pyatspi.STATE_FOCUSED),
              "after Escape on the menu opened by %s its opener has the focus back" % how)


RAIL = ("AI", "Files", "Terminal", "Git", "AI settings")


def case_mode_focus(window):
    """A switch of mode by its key or by the rail takes the focus off the
    old page. The keys then stay on the window itself, and a reader stands
    on the panel of the page shown, named by it (as a toolkit's container
    given the focus), with the focus event a reader takes as a new place:
    never on the frame alone, nor on the composer of a page no longer
    shown. The Terminal page then focuses its terminal and the AI page its
    composer, and a reader hears them."""
    the_frame()
    activate(window)
    entry = composer()
    if entry is None:
        return

    def page(name):
        def shown():
            node = focused_node()
            return node if node is not None and node.getRole() == pyatspi.ROLE_PANEL and node.name == name else None
        return shown

    def terminal():
        return find(frame(), lambda node: node.getRole() == pyatspi.ROLE_TERMINAL and has(node, pyatspi.STATE_FOCUSED))

    def composer_focused():
        node = find(frame(), named(pyatspi.ROLE_ENTRY, "Message"))
        return node if node is not None and has(node, pyatspi.STATE_FOCUSED) else None

    def rail(name):
        return lambda: do_action(wait_node(named(pyatspi.ROLE_PAGE_TAB, name), "%s rail tab" % name), "click")
    steps = [("Ctrl+2", "Files", lambda: key("ctrl+2"), page("Files")),
             ("the rail", "Git", rail("Git"), page("Git")),
             ("Ctrl+1", "AI", lambda: key("ctrl+1"), composer_focused),
             ("Ctrl+5", "AI settings", lambda: key("ctrl+5"), page("AI settings")),
             ("Ctrl+4", "Git", lambda: key("ctrl+4"), page("Git")),
             ("Ctrl+3", "Terminal", lambda: key("ctrl+3"), terminal),
             ("the rail", "AI", rail("AI"), composer_focused)]
    for how, shown, switch, lands in steps:
        events = Events("object:state-changed:focused")
        switch()
        if not check(wait_for(lambda: rail_selected() == [shown]),
                     "%s selects %s, not %s" % (how, rail_selected(), shown)):
            continue
        node = wait_for(lands)
        if not check(node is not None, "after %s to %s the focus is on %s" % (how, shown, described(focused_node()))):
            continue
        check(wait_for(lambda: focus_event_for(events, lands())),
              "no focus event for %s after %s: %s" % (described(lands()), how, events.seen))
        check(not has(entry, pyatspi.STATE_FOCUSED) or lands == composer_focused,
              "after %s to %s the composer still reads as focused" % (how, shown))


def case_delete_question(window):
    """"Delete…" picked from a thread's menu by the keys opens its question
    with the keys on it: a dialog named by the question and described by
    its note has the focus at once, with the focus event a reader speaks;
    Tab reaches Cancel and then Delete, and Escape closes the question,
    deleting nothing, and gives the keys back to the composer."""
    the_frame()
    activate(window)
    button = wait_node(starting(pyatspi.ROLE_PUSH_BUTTON, "Thread actions"), "'Thread actions' button")
    entry = composer()
    if button is None or entry is None:
        return
    before = len(dialogs())
    check(do_action(button, "click"), "the press on 'Thread actions' answered False")
    if not check(wait_for(lambda: len(dialogs()) > before), "the press on 'Thread actions' opened nothing"):
        return
    rows = len(thread_rows()[1])
    item = tab_until(lambda node: node.name.startswith("Delete"), "'Delete…'")
    if item is None:
        return
    question = "Delete thread?"
    events = Events("object:state-changed:focused")
    key("Return")
    dialog = wait_for(lambda: focused_is(pyatspi.ROLE_DIALOG, question))
    if not check(dialog is not None, "the question opened with the focus on %s" % described(focused_node())):
        return
    check(dialog.description == "Can't be undone. Project files stay.",
          "the question is described as %r" % dialog.description)
    check(wait_for(lambda: focus_event_for(events, dialog)), "no focus event for the question: %s" % events.seen)
    for answer in ("Cancel", "Delete"):
        key("Tab")
        check(wait_for(lambda: focused_within(pyatspi.ROLE_PUSH_BUTTON, answer)),
              "Tab did not reach %s but %s" % (answer, described(focused_node())))
    key("Escape")
    check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_DIALOG, question)) is None),
          "Escape left the question open")
    check(wait_for(lambda: has(entry, pyatspi.STATE_FOCUSED)),
          "after Escape the focus is on %s, not the composer" % described(focused_node()))
    check(len(thread_rows()[1]) == rows, "the thread list went from %d rows to %d" % (rows, len(thread_rows()[1])))


def pick_from_thread_menu(name):
    """Opens the current thread's menu by a reader's press and presses its
    entry starting with `name`."""
    button = wait_node(starting(pyatspi.ROLE_PUSH_BUTTON, "Thread actions"), "'Thread actions' button")
    if button is None:
        return False
    before = len(dialogs())
    check(do_action(button, "click"), "the press on 'Thread actions' answered False")
    if not check(wait_for(lambda: len(dialogs()) > before), "the press on 'Thread actions' opened nothing"):
        return False
    entry = wait_node(lambda node: node.name.startswith(name) and "click" in action_names(node), "'%s' entry" % name)
    return entry is not None and check(do_action(entry, "click"), "the press on '%s' answered False" % name)


def notification(start):
    return lambda node: node.getRole() == pyatspi.ROLE_NOTIFICATION and node.name.startswith(start)


def case_notices_once(window):
    """Two notices shown together, a copy's (which leaves by itself) and an
    archive's (which offers Undo and stays), are each announced once: as
    they appear, and neither again as the first leaves, when the one that
    stays keeps its object."""
    the_frame()
    activate(window)
    events = Events("object:state-changed:showing")

    def announced(start):
        return sum(1 for kind, source, detail in events.seen
                   if kind == "object:state-changed:showing" and source.startswith(start) and detail == 1)
    copied, archived = "Working folder copied", "Archived"
    for start in (copied, archived):
        if not pick_from_thread_menu("Copy working folder" if start == copied else "Archive"):
            return
        if wait_node(notification(start), "'%s' notice" % start) is None:
            return
    stays = find(frame(), notification(archived))
    check(wait_for(lambda: announced(copied) == 1 and announced(archived) == 1),
          "the two notices were not announced once each: %s" % events.seen)
    check(wait_for(lambda: find(frame(), notification(copied)) is None), "'%s' never left" % copied)
    # The tree's events come in order: once the menu opened after the first
    # notice left is read, whatever its leaving sent has arrived.
    before = len(dialogs())
    button = wait_node(starting(pyatspi.ROLE_PUSH_BUTTON, "Thread actions"), "'Thread actions' button")
    if button is None:
        return
    do_action(button, "click")
    check(wait_for(lambda: len(dialogs()) > before), "the thread menu did not open")
    check(announced(copied) == 1 and announced(archived) == 1,
          "a notice was announced again as the first left: %s" % events.seen)
    check(stays is not None and find(frame(), lambda node: node == stays) is not None and
          not has(stays, pyatspi.STATE_DEFUNCT), "the notice that stayed is another object now")


def case_first_terminal(window):
    """The first Ctrl+3 opens the project's first terminal, whose shell
    starts then: a reader given the focus on it finds the prompt in its
    text already, and no insertion of it follows, which a reader would
    speak as a second prompt."""
    the_frame()
    activate(window)
    events = Events("object:state-changed:focused", "object:text-changed:insert")
    key("ctrl+3")

    def terminal():
        return find(frame(), lambda node: node.getRole() == pyatspi.ROLE_TERMINAL and has(node, pyatspi.STATE_FOCUSED))
    shown = wait_for(terminal)
    if not check(shown is not None, "Ctrl+3 focused no terminal but %s" % described(focused_node())):
        return
    check(wait_for(lambda: text_of(shown).strip() != ""), "the terminal never showed its prompt")
    # The text read back came after every event sent before it.
    pump()
    seen = [(kind, detail) for kind, source, detail in events.seen if source == "Terminal"]
    focused = [i for i, (kind, detail) in enumerate(seen) if kind == "object:state-changed:focused" and detail == 1]
    if not check(focused, "no focus event for the terminal: %s" % events.seen):
        return
    later = [kind for kind, _detail in seen[focused[0]:] if kind == "object:text-changed:insert"]
    check(not later, "the prompt arrived after the terminal took the focus: %s" % seen)


def rail_tabs():
    """The rail's tab list and its tabs, in order."""
    rail = find(frame(), lambda node: node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST and
                find(node, named(pyatspi.ROLE_PAGE_TAB, "Git")) is not None)
    if rail is None:
        return None, []
    return rail, find_all(rail, lambda node: node.getRole() == pyatspi.ROLE_PAGE_TAB)


def rail_selected():
    _rail, tabs = rail_tabs()
    return [node.name for node in tabs if has(node, pyatspi.STATE_SELECTED)]


def case_rail_current(window):
    """The mode rail is a tab list whose current page is the one tab
    selected: a switch by Ctrl+1..5 selects the new page's tab and not the
    old one's, and the settings page selects its own tab and no mode."""
    the_frame()
    activate(window)
    rail = wait_for(lambda: rail_tabs()[0])
    if not check(rail is not None, "no tab list holds the rail's pages"):
        return
    names = [node.name for node in rail_tabs()[1]]
    check(names == list(RAIL) + ["Settings"], "the rail's tabs are %s" % names)
    check(wait_for(lambda: rail_selected() == ["AI"]), "at start the rail selects %s, not AI" % rail_selected())
    steps = [("ctrl+2", "Files"), ("ctrl+3", "Terminal"), ("ctrl+4", "Git"), ("ctrl+5", "AI settings"),
             ("ctrl+1", "AI"), ("ctrl+comma", "Settings")]
    for keys, page in steps:
        key(keys)
        check(wait_for(lambda: rail_selected() == [page], limit=20),
              "after %s the rail selects %s, not %s alone" % (keys, rail_selected(), page))
        try:
            selection = rail_tabs()[0].querySelection()
            chosen = selection.getSelectedChild(0) if selection.nSelectedChildren == 1 else None
            check(chosen is not None and chosen.name == page,
                  "after %s the rail's Selection holds %d, %s" %
                  (keys, selection.nSelectedChildren, chosen.name if chosen else None))
        except NotImplementedError:
            check(False, "the rail's tab list offers no Selection")


def case_context_card(window):
    """The context meter's card, opened, has the focus under its name."""
    the_frame()
    activate(window)
    press_opens("Context", closes=False)


def case_import_banner(_window, headline):
    """The offer to import past chats is a notification named by its words,
    which a reader speaks as it appears."""
    the_frame()
    note = wait_node(lambda node: node.getRole() == pyatspi.ROLE_NOTIFICATION and node.name.startswith(headline),
                     "notification starting '%s'" % headline)
    if note is None:
        return
    check("Import copies them into an Imported group." in note.name, "the notification reads %r" % note.name)
    check(has(note, pyatspi.STATE_SHOWING), "the notification is not showing")


def case_minimised(window):
    """A minimised window's frame is iconified and neither showing nor
    visible, and says so; restored, it shows again."""
    top = the_frame()
    activate(window)
    check(wait_for(lambda: has(frame(), pyatspi.STATE_SHOWING)), "the frame does not show")
    events = Events("object:state-changed:iconified", "object:state-changed:showing")
    subprocess.run(["xdotool", "windowminimize", "--sync", str(window)], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(wait_for(lambda: has(frame(), pyatspi.STATE_ICONIFIED)), "the minimised frame is not iconified")
    check(wait_for(lambda: not has(frame(), pyatspi.STATE_SHOWING) and not has(frame(), pyatspi.STATE_VISIBLE)),
          "the minimised frame is still showing or visible")
    check(wait_for(lambda: ("object:state-changed:iconified", top.name, 1) in events.seen),
          "no iconified event: %s" % events.seen)
    activate(window)
    check(wait_for(lambda: not has(frame(), pyatspi.STATE_ICONIFIED)), "the restored frame is still iconified")
    check(wait_for(lambda: has(frame(), pyatspi.STATE_SHOWING) and has(frame(), pyatspi.STATE_VISIBLE)),
          "the restored frame does not show")



def tab_until(match, what, keys="Tab", limit=80):
    """Presses `keys` until the focus is on a node `match` accepts; that
    node, or None when `limit` presses never reach one."""
    node = focused_node()
    for _ in range(limit):
        if node is not None and match(node):
            return node
        node = tab_to(key_of(node) if node is not None else None, keys)
    check(False, "%s never reached %s; the focus is on %s" % (keys, what, described(focused_node())))
    return None




def keys_open_and_escape_gives_back(name, match=None, opener="Return"):
    """The keys alone reach the button `name` (or the one `match` accepts)
    and open its popover; Escape there closes it and gives the focus back
    to the button, with the focus event a reader speaks."""
    match = match or named(pyatspi.ROLE_PUSH_BUTTON, name)
    button = tab_until(match, "'%s'" % name)
    if button is None:
        return
    before = len(dialogs())
    key(opener)
    if not check(wait_for(lambda: len(dialogs()) > before), "%s on '%s' opened nothing" % (opener, name)):
        return
    escape_gives_back(button, "the popover of '%s'" % name, before)


def case_popovers_focus_back(window, branch, agent):
    """Each menu and popover of the agent page that the keys open gives the
    focus back to its button when Escape closes it."""
    the_frame()
    activate(window)
    composer()
    for name, match in (("Arrange threads", None), ("Attachments and actions", None),
                        (branch, None), (agent, None)):
        keys_open_and_escape_gives_back(name, match)


def case_context_focus_back(_window):
    """The context meter's card, opened by the keys, gives the focus back to
    the meter when Escape closes it."""
    the_frame()
    composer()
    keys_open_and_escape_gives_back("Context", starting(pyatspi.ROLE_PUSH_BUTTON, "Context"))


def case_popovers_apart(window):
    """Behind another window, a reader's press on the context meter opens
    its card in the place of "Attachments and actions", which it closes;
    back in front the card holds the keys and Escape closes it. The menu
    of "Attachments and actions" closes only the pickers, so pressed while
    the card is open it opens beside it, and Escape puts the menu away."""
    the_frame()
    composer()
    meter = wait_node(starting(pyatspi.ROLE_PUSH_BUTTON, "Context"), "the context meter")
    actions = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "Attachments and actions"), "'Attachments and actions'")
    if meter is None or actions is None:
        return
    open_names = lambda: sorted(dialog.name for dialog in dialogs())
    other = subprocess.Popen(["xterm", "-geometry", "40x10+0+0"], env=dict(os.environ),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not check(wait_for(lambda: not has(frame(), pyatspi.STATE_ACTIVE)),
                     "the frame stayed active behind another window"):
            return
        check(do_action(actions, "click"), "the press on '%s' answered False" % actions.name)
        check(wait_for(lambda: open_names() == [actions.name]),
              "the press on '%s' left %s open" % (actions.name, open_names()))
        check(do_action(meter, "click"), "the press on '%s' answered False" % meter.name)
        check(wait_for(lambda: open_names() == [meter.name]),
              "after '%s', the press on '%s' left %s open" % (actions.name, meter.name, open_names()))
    finally:
        other.terminate()
        other.wait()
    activate(window)
    check(wait_for(lambda: has(frame(), pyatspi.STATE_ACTIVE)), "the frame did not become active again")
    check(wait_for(lambda: focused_within(pyatspi.ROLE_DIALOG, meter.name) is not None),
          "the context card does not hold the keys: they are on %s" % described(focused_node()))
    key("Escape")
    check(wait_for(lambda: open_names() == []), "Escape left %s open" % open_names())
    check(do_action(meter, "click"), "the press on '%s' answered False" % meter.name)
    check(wait_for(lambda: open_names() == [meter.name]), "the press on '%s' left %s open" % (meter.name, open_names()))
    check(do_action(actions, "click"), "the press on '%s' answered False" % actions.name)
    check(wait_for(lambda: open_names() == sorted([meter.name, actions.name])),
          "after '%s', the press on '%s' left %s open" % (meter.name, actions.name, open_names()))
    check(wait_for(lambda: focused_within(pyatspi.ROLE_DIALOG, actions.name) is not None),
          "the menu does not hold the keys: they are on %s" % described(focused_node()))
    key("Escape")
    check(wait_for(lambda: actions.name not in open_names()), "Escape left %s open" % open_names())


def case_palette_focus_back(window):
    """The file palette (Ctrl+P) closed by Escape gives the keys to the
    Files page, which holds them on its tree: a named stop that the next Tab
    goes on from, not the top of the window."""
    the_frame()
    activate(window)
    key("ctrl+2")
    if wait_node(named(pyatspi.ROLE_TABLE_CELL, "src"), "src row") is None:
        return
    button = tab_until(named(pyatspi.ROLE_PUSH_BUTTON, "Refresh files"), "'Refresh files'")
    if button is None:
        return
    key("ctrl+p")
    check(wait_for(lambda: focused_node() is not None and focused_node().getRole() == pyatspi.ROLE_ENTRY),
          "Ctrl+P left the focus on %s, not the palette's query" % described(focused_node()))
    key("Escape")
    row = wait_for(lambda: focused_node() is not None and focused_node().getRole() == pyatspi.ROLE_TABLE_CELL and
                   focused_node())
    if not check(row, "after Escape on the palette the focus is on %s, not the tree" % described(focused_node())):
        return
    back = tab_to(key_of(row), "shift+Tab")
    check(back is not None and back.name == "Refresh files",
          "Shift+Tab from the tree after the palette reached %s, not 'Refresh files'" % described(back))


def case_mode_keys_after_settings(window):
    """Ctrl+1 to Ctrl+5 still switch pages after the agents' settings page
    (Ctrl+5), the settings page (Ctrl+,) and Escape from it."""
    the_frame()
    activate(window)
    composer()
    key("ctrl+5")
    check(wait_for(lambda: rail_selected() == ["AI settings"]), "Ctrl+5 selects %s" % rail_selected())
    key("ctrl+comma")
    check(wait_for(lambda: rail_selected() == ["Settings"]), "Ctrl+, selects %s" % rail_selected())
    key("Escape")
    check(wait_for(lambda: rail_selected() == ["AI settings"]), "Escape selects %s" % rail_selected())
    for keys, page in (("ctrl+2", "Files"), ("ctrl+1", "AI")):
        key(keys)
        check(wait_for(lambda: rail_selected() == [page], limit=20),
              "after Escape from the settings page %s selects %s, not %s" % (keys, rail_selected(), page))


def tree_item(name):
    return find(frame(), named(pyatspi.ROLE_TABLE_CELL, name))


def case_files_tree_keys(window):
    """The Files tree is one Tab stop, a tree table of rows: Tab reaches it with
    its current row focused and ringed, and the arrows, Home, End, Left,
    Right and Enter move, open, fold and open a file, each row reached read
    with its level and state."""
    the_frame()
    activate(window)
    key("ctrl+2")
    check(wait_node(named(pyatspi.ROLE_TREE_TABLE, "Files"), "Files tree") is not None, "no tree named Files")
    source = wait_node(named(pyatspi.ROLE_TABLE_CELL, "src"), "src row")
    if source is None:
        return
    refresh = tab_until(named(pyatspi.ROLE_PUSH_BUTTON, "Refresh files"), "'Refresh files'")
    if refresh is None:
        return
    box = extents(source)
    area = extents(frame())
    unringed = still_pixels(area)
    row = tab_to(key_of(refresh))
    if not check(row is not None and row.getRole() == pyatspi.ROLE_TABLE_CELL and row.name == "src",
                 "Tab from 'Refresh files' reached %s, not the tree's row src" % described(row)):
        return
    ringed = still_pixels(area)
    if box is not None and unringed is not None and ringed is not None:
        changed = changed_pixels(unringed, ringed, area, grown(box, 2), None)
        check(changed >= RING_PIXELS, "the tree's current row src shows no ring: %d pixels changed" % changed)
    level = lambda name: attributes(tree_item(name)).get("level") if tree_item(name) is not None else None
    focused_name = lambda: focused_node().name if focused_node() is not None else None
    steps = [("Down", "README.md", None), ("Up", "src", None), ("Right", "src", "expanded"),
             ("Down", "main.cpp", None), ("Left", "src", None), ("Left", "src", "collapsed"),
             ("End", "README.md", None), ("Home", "src", None), ("Return", "src", "expanded"),
             ("Return", "src", "collapsed")]
    for keys, name, state in steps:
        key(keys)
        check(wait_for(lambda: focused_name() == name),
              "after %s the focus is on %s, not '%s'" % (keys, described(focused_node()), name))
        if state == "expanded":
            check(wait_for(lambda: has(tree_item("src"), pyatspi.STATE_EXPANDED)), "%s did not open src" % keys)
        elif state == "collapsed":
            check(wait_for(lambda: tree_item("src") is not None and not has(tree_item("src"), pyatspi.STATE_EXPANDED)),
                  "%s did not fold src" % keys)
        if name == "main.cpp":
            check(level("main.cpp") == "2", "main.cpp reads at level %s, not 2" % level("main.cpp"))
        check(has(focused_node(), pyatspi.STATE_SELECTED) if focused_node() is not None else False,
              "the row %s reached by %s is not selected" % (name, keys))
    key("End")
    check(wait_for(lambda: focused_name() == "README.md"), "End did not reach README.md")
    key("Return")
    check(wait_for(lambda: find(frame(), lambda node: node.name == "File editor") is not None and
                   find(frame(), named(pyatspi.ROLE_LABEL, "README.md")) is not None),
          "Enter on README.md opened no editor of it")


def run_of(result):
    """The (start, end) of a Text attribute call's answer."""
    return (result[-2], result[-1])


def case_attribute_runs(_window):
    """The composer's text has one attribute run, the whole text, whichever
    offset is asked for: the range a reader reads a line through."""
    entry = composer()
    if entry is None:
        return
    text = "alpha line\nbeta line"
    editable = entry.queryEditableText()
    for value in ("", text):
        check(editable.setTextContents(value), "setTextContents answered False")
        check(wait_for(lambda: text_of(entry) == value, limit=20), "the text is '%s'" % text_of(entry))
        reading = entry.queryText()
        for offset in sorted({0, 5, 11, len(value)}):
            whole = (0, len(value))
            run = run_of(reading.getAttributeRun(offset, False))
            check(run == whole, "for %r GetAttributeRun(%d) answers %r, not %r" % (value, offset, run, whole))
            run = run_of(reading.getAttributeRun(offset, True))
            check(run == whole, "for %r GetAttributeRun(%d, defaults) answers %r" % (value, offset, run))
            run = run_of(reading.getAttributes(offset))
            check(run == whole, "for %r GetAttributes(%d) answers %r, not %r" % (value, offset, run, whole))


CASES = {
    "terminal": case_terminal,
    "transcript": case_transcript,
    "message-buttons": case_message_buttons,
    "menus": case_menus,
    "thread-menus": case_thread_menus,
    "states": case_states,
    "settings": case_settings,
    "activation": case_activation,
    "files-tree": case_files_tree,
    "text": case_text,
    "keys": case_keys,
    "thread-list": case_thread_list,
    "scrolled": case_scrolled,
    "text-geometry": case_text_geometry,
    "clipboard": case_clipboard,
    "edits-after-paste": case_edits_after_paste,
    "composer-layouts": case_composer_layouts,
    "names-and-keys": case_names_and_keys,
    "reply-lines": case_reply_lines,
    "reply-holds": case_reply_holds,
    "slider-value": case_slider_value,
    "files-places": case_files_places,
    "picker-values": case_picker_values,
    "settings-texts": case_settings_texts,
    "close-question": case_close_question,
    "menu-focus-back": case_menu_focus_back,
    "mode-focus": case_mode_focus,
    "delete-question": case_delete_question,
    "notices-once": case_notices_once,
    "first-terminal": case_first_terminal,
    "rail-current": case_rail_current,
    "context-card": case_context_card,
    "import-banner": case_import_banner,
    "minimised": case_minimised,
    "choices": case_choices,
    "settings-walk": case_settings_walk,
    "settings-keys": case_settings_keys,
    "popovers-focus-back": case_popovers_focus_back,
    "context-focus-back": case_context_focus_back,
    "popovers-apart": case_popovers_apart,
    "palette-focus-back": case_palette_focus_back,
    "mode-keys-after-settings": case_mode_keys_after_settings,
    "files-tree-keys": case_files_tree_keys,
    "attribute-runs": case_attribute_runs,
}


# ---------------------------------------------------------------------------
# Cases of what a reader hears of a control's name, place and state.


def case_switch_once(window):
    """A switch flipped by Space is one change a reader hears: checked, as a
    GtkSwitch tells it, with no pressed state beside it."""
    if not open_section(window, "Appearance"):
        return
    events = Events("object:state-changed")
    switch = wait_node(named(pyatspi.ROLE_TOGGLE_BUTTON, "Reduce motion"), "'Reduce motion' switch")
    if switch is None:
        return
    was = has(switch, pyatspi.STATE_CHECKED)
    if not press_on("Reduce motion", "space"):
        return
    check(wait_for(lambda: has(switch, pyatspi.STATE_CHECKED) != was), "Space did not flip 'Reduce motion'")
    # A second change would come with the same frame or the next.
    time.sleep(1.0)
    pump()
    heard = [seen for seen in events.seen if seen[1] == "Reduce motion" and seen[0] not in
             ("object:state-changed:focused", "object:state-changed:showing", "object:state-changed:visible")]
    check(heard == [("object:state-changed:checked", "Reduce motion", 0 if was else 1)],
          "flipping the switch told %s" % heard)
    check(not has(switch, pyatspi.STATE_PRESSED), "the switch reads pressed")



def relation_targets(node, kind):
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == kind:
                return [relation.getTarget(index) for index in range(relation.getNTargets())]
    except Exception:
        pass
    return None


def reader_place(node):
    """An item's (place, count) as Orca counts them: among the children of
    its list, or the items its list names by relation when it names them,
    leaving separators out."""
    parents = relation_targets(node, pyatspi.RELATION_NODE_CHILD_OF)
    parent = parents[0] if parents else node.parent
    if parent is None:
        return None
    siblings = relation_targets(parent, pyatspi.RELATION_NODE_PARENT_OF)
    if not siblings:
        siblings = [parent.getChildAtIndex(index) for index in range(parent.childCount)]
    siblings = [sibling for sibling in siblings if sibling is not None and
                sibling.getRole() != pyatspi.ROLE_SEPARATOR]
    if node not in siblings:
        return None
    return (siblings.index(node) + 1, len(siblings))


def list_items(node):
    """The items a reader says a list has: its children of the item role."""
    return [node.getChildAtIndex(index) for index in range(node.childCount)
            if node.getChildAtIndex(index).getRole() == pyatspi.ROLE_LIST_ITEM]


def case_thread_places(window):
    """Two threads read as the first and second of two, whatever buttons
    their rows hold beside them."""
    the_frame()
    activate(window)
    entry = composer()
    if entry is None:
        return
    entry.queryEditableText().setTextContents("a kept draft")
    check(wait_for(lambda: text_of(entry) == "a kept draft"), "the draft never became the text")
    new = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "New thread"), "New thread button")
    if new is None:
        return
    check(do_action(new, "click"), "the press on New thread answered False")
    if not check(wait_for(lambda: len(thread_rows()[1]) == 2), "the Threads list has %d rows" % len(thread_rows()[1])):
        return
    threads, rows = thread_rows()
    check(len(list_items(threads)) == 2, "the Threads list says it has %d items" % len(list_items(threads)))
    for index, row in enumerate(rows):
        check(reader_place(row) == (index + 1, 2),
              "row %d '%s' reads as %s, not %d of 2" % (index, row.name, reader_place(row), index + 1))


def case_conversation_items(_window, prompt, reply, agent):
    """Each message the conversation shows is one of its items, told who
    wrote it, in its place among the messages."""
    the_frame()
    if not check(wait_for(lambda: reply in read_texts(frame())), "the reply '%s' never settled" % reply):
        return
    conversation = wait_node(named(pyatspi.ROLE_LIST, "Conversation"), "Conversation list")
    if conversation is None:
        return
    check(wait_for(lambda: len(list_items(conversation)) == 2),
          "the conversation says it has %d items for its 2 messages" % len(list_items(conversation)))
    items = list_items(conversation)
    authors = [item.description for item in items]
    check(authors == ["You", agent], "the messages were written by %s" % authors)
    for index, item in enumerate(items):
        check(reader_place(item) == (index + 1, len(items)),
              "message %d reads as %s of the conversation" % (index, reader_place(item)))
        texts = read_texts(item)
        check((prompt if index == 0 else reply) in texts, "message %d holds %s" % (index, texts))



# Texts a reader reads by unit: paragraphs apart by a blank line, sentences
# that end in closing marks and quotes, and a text that ends in a full stop.
GTK_TEXTS = [
    "Hello big world. Next one here.\n\nSecond paragraph, with words! Is it? Yes... \"Quoted.\" Then (this).\n"
    "Last line ends here.",
    "One.  Two?\nThree, four's five.\n\n\nSix seven.",
]
BOUNDARIES = [("CHAR", pyatspi.TEXT_BOUNDARY_CHAR), ("WORD_START", pyatspi.TEXT_BOUNDARY_WORD_START),
              ("WORD_END", pyatspi.TEXT_BOUNDARY_WORD_END),
              ("SENTENCE_START", pyatspi.TEXT_BOUNDARY_SENTENCE_START),
              ("SENTENCE_END", pyatspi.TEXT_BOUNDARY_SENTENCE_END)]


def gtk_text_view(value):
    """A GtkTextView holding `value` in a program of its own on this bus: the
    program and the view, or the program and None when it never shows."""
    helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_text_view.py")
    program = subprocess.Popen(["/usr/bin/python3", helper, value], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def view():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == "gtk-text-view":
                found = find(app, lambda node: node.getRole() == pyatspi.ROLE_TEXT)
                if found is not None and text_of(found) == value:
                    return found
        return None
    return program, wait_for(view)


def by_unit(text, value):
    """Every answer of the three calls by each unit at each offset."""
    answers = {}
    for name, boundary in BOUNDARIES:
        for call in ("getTextAtOffset", "getTextBeforeOffset", "getTextAfterOffset"):
            for offset in range(len(value) + 1):
                answers[(name, call, offset)] = tuple(getattr(text, call)(offset, boundary))
    return answers


def case_gtk_boundaries(_window):
    """The composer reads by character, word and sentence as a GtkTextView
    holding the same text does, at every offset, by all three calls."""
    entry = composer()
    if entry is None:
        return
    compared = 0
    for value in GTK_TEXTS:
        check(entry.queryEditableText().setTextContents(value), "setTextContents answered False")
        if not check(wait_for(lambda: text_of(entry) == value), "the composer reads %r" % text_of(entry)):
            return
        program, view = gtk_text_view(value)
        try:
            if not check(view is not None, "the GtkTextView never showed its text"):
                return
            ours = by_unit(entry.queryText(), value)
            theirs = by_unit(view.queryText(), value)
        finally:
            program.terminate()
            program.wait()
        differing = [(where, ours[where], theirs[where]) for where in sorted(ours) if ours[where] != theirs[where]]
        compared += len(ours)
        for where, mine, gtk in differing[:40]:
            print("%s %s(%d): ours %r, GtkTextView %r" % (where[0], where[1], where[2], mine, gtk), flush=True)
        check(not differing, "%d of %d answers for %r differ from GtkTextView's" % (len(differing), len(ours), value))
    print("compared %d answers" % compared, flush=True)



def group_of(node):
    """The name of the nearest grouping or panel above `node` that has a
    name: the set a reader says a choice belongs to."""
    above = node.parent
    while above is not None:
        try:
            if above.getRole() in (pyatspi.ROLE_GROUPING, pyatspi.ROLE_PANEL) and above.name:
                return above.name
            above = above.parent
        except Exception:
            return None
    return None


def choices_grouped(what, accept, group):
    """Every choice `accept` names reads inside the group named `group`."""
    nodes = wait_for(lambda: radios(accept))
    if not check(nodes, "%s: no choices" % what):
        return
    groups = sorted({str(group_of(node)) for node in nodes})
    check(groups == [group], "%s: the choices read in the groups %s, not '%s'" % (what, groups, group))


def case_choice_groups(window):
    """Each set of choices reads inside a group named by its title, the
    pictures by what they show, and the branch and agent buttons tell what
    they choose beside their label."""
    the_frame()
    activate(window)
    branch = wait_node(lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "main",
                       "branch button")
    if branch is not None:
        check(branch.description == "Branch", "the branch button 'main' is described as %r" % branch.description)
    agent = find(frame(), lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                 node.description == "Agent, model, effort, mode and permissions")
    check(agent is not None and agent.name, "no agent button told as choosing the agent and model")
    press_opens("Arrange threads", closes=False)
    for group, names in (("Status", ("Active", "Archived (0)")),
                         ("Group by", ("None", "Date", "Provider", "Custom groups", "Inbox")),
                         ("Sort by", ("Date created", "Last activity", "Name"))):
        choices_grouped(group, lambda name, names=names: name in names, group)
    key("Escape")
    if not open_section(window, "Appearance"):
        return
    choices_grouped("Color mode", lambda name: name in ("Dark", "Light"), "Color mode")
    choices_grouped("Surface", lambda name: name in ("Outer panels", "Center panel", "Cards"), "Surface")
    choices_grouped("Surface color", lambda name: name.endswith(" surface"), "Surface color")
    choices_grouped("Border style", lambda name: name.endswith(" border"), "Border style")
    choices_grouped("Pictures", lambda name: name in PICTURES, "Pictures")
    check(wait_for(lambda: len(radios(lambda name: name in PICTURES)) == 24),
          "the pictures read as %s" % [node.name for node in radios(lambda name: "pattern" in name or
                                                                         "strokes" in name or "-0" in name)])



def case_reply_link(_window, shown, label):
    """A reply's inline link reads in place in the reply's text, which names
    it through Hypertext: its place in the text and the link's own node,
    which a reader presses to open it."""
    the_frame()
    reply = wait_for(lambda: find(frame(), lambda node: node.getRole() == pyatspi.ROLE_ARTICLE and
                                  shown in text_of(node)))
    if not check(reply is not None, "no reply reads %r; the texts: %r" % (shown, read_texts(frame()))):
        return
    text = text_of(reply)
    try:
        links = reply.queryHypertext()
    except NotImplementedError:
        check(False, "the reply has no Hypertext")
        return
    if not check(links.getNLinks() == 1, "the reply has %d links" % links.getNLinks()):
        return
    link = links.getLink(0)
    start = text.index(shown) + shown.index(label)
    check((link.startIndex, link.endIndex) == (start, start + len(label)),
          "the link stands at %d-%d, not %d-%d of %r" % (link.startIndex, link.endIndex, start,
                                                        start + len(label), text))
    check(links.getLinkIndex(start) == 0 and links.getLinkIndex(start - 1) == -1,
          "the link's characters are not its own")
    anchor = link.getObject(0)
    check(anchor is not None and anchor.getRole() == pyatspi.ROLE_LINK and anchor.name == label,
          "the link's node is %s" % (described(anchor) if anchor is not None else None))
    if anchor is not None:
        check("click" in action_names(anchor), "the link offers %s, not click" % action_names(anchor))


CASES.update({
    "switch-once": case_switch_once,
    "thread-places": case_thread_places,
    "conversation-items": case_conversation_items,
    "gtk-boundaries": case_gtk_boundaries,
    "choice-groups": case_choice_groups,
    "reply-link": case_reply_link,
})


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


# ---------------------------------------------------------------------------
# The settings page and the project menu by keys, and objects kept across
# page switches


def settings_scroll_area(pane):
    """The settings page's scrolling area as the screen shows it (x, y,
    width, height) and the depth of the fades over its ends: the content
    panel spans the pane's height inside a 2 pixel border, and a fade
    reaches a fifth of the area's height, 12 at least and 36 at most."""
    x, y, w, h = extents(pane)
    top, height = y + 2, h - 4
    return (x, top, w, height), min(max(0.2 * height, 12), 36)


def case_settings_clear_of_fades(window):
    """Tab brings each control of the settings page into view clear of the
    fades over the page's top and bottom: its bottom edge above the bottom
    fade, and, once the page has scrolled, its top below the top fade."""
    pane, heading = appearance_page(window)
    if pane is None:
        return
    (_, top, _, height), fade = settings_scroll_area(pane)
    bottom = top + height
    unscrolled = extents(heading)
    stops = 0
    for node in tab_round():
        # The section entries stand beside the scrolling area.
        if not within_node(node, pane) or node.getRole() == pyatspi.ROLE_PAGE_TAB:
            continue
        # Where it rests once the frames the move asked for are drawn: the
        # focus is told before the draw that scrolls to it, which a loaded
        # machine may make well after two still readings.
        def placed():
            box = extents(node)
            if box is None:
                return None
            _, y, _, h = box
            clear = y + h <= bottom - fade + 1 and (extents(heading) == unscrolled or y >= top + fade - 1)
            return box if clear else None
        still_pixels(extents(pane))
        wait_for(placed, limit=10)
        _, y, _, h = extents(node)
        stops += 1
        check(y + h <= bottom - fade + 1,
              "Tab stop '%s' ends at %d, under the bottom fade (%d to %d)" % (node.name, y + h, bottom - fade, bottom))
        if extents(heading) != unscrolled:
            check(y >= top + fade - 1,
                  "Tab stop '%s' starts at %d, under the top fade (%d to %d)" % (node.name, y, top, top + fade))
    check(stops > 20, "only %d stops on the settings page" % stops)


def case_color_strength(window):
    """"Color strength" means nothing while the surface has the theme's own
    colour: it reads greyed then and Tab passes it by; with a colour chosen
    it is sensitive and the stop after "Surface brightness"."""
    if not open_section(window, "Appearance"):
        return
    strength = wait_node(named(pyatspi.ROLE_SLIDER, "Color strength"), "Color strength slider")
    brightness = wait_node(named(pyatspi.ROLE_SLIDER, "Surface brightness"), "Surface brightness slider")
    blue = wait_node(named(pyatspi.ROLE_RADIO_BUTTON, "Blue surface"), "Blue surface choice")
    if strength is None or brightness is None or blue is None:
        return
    check(not has(strength, pyatspi.STATE_SENSITIVE) and not has(strength, pyatspi.STATE_FOCUSABLE),
          "with the theme's colour 'Color strength' reads sensitive %s, focusable %s" %
          (has(strength, pyatspi.STATE_SENSITIVE), has(strength, pyatspi.STATE_FOCUSABLE)))
    check(brightness.queryComponent().grabFocus(), "grabFocus on 'Surface brightness' answered False")
    check(wait_for(lambda: has(brightness, pyatspi.STATE_FOCUSED)), "'Surface brightness' did not take the focus")
    passed = tab_to(key_of(brightness))
    check(passed is not None and passed.name != "Color strength",
          "Tab from 'Surface brightness' reached %s while it takes no input" % described(passed))
    check(do_action(blue, "click"), "the press on 'Blue surface' answered False")
    check(wait_for(lambda: has(strength, pyatspi.STATE_SENSITIVE)), "'Color strength' stayed greyed with Blue chosen")
    check(brightness.queryComponent().grabFocus(), "grabFocus on 'Surface brightness' answered False")
    check(wait_for(lambda: has(brightness, pyatspi.STATE_FOCUSED)), "'Surface brightness' did not take the focus")
    reached = tab_to(key_of(brightness))
    check(reached is not None and reached.getRole() == pyatspi.ROLE_SLIDER and reached.name == "Color strength",
          "Tab from 'Surface brightness' reached %s, not 'Color strength'" % described(reached))


def case_radio_arrows(window):
    """The arrows move through a set of radio buttons as GTK's do: Right
    and Down to the next, Left and Up to the one before, round past the
    ends, each choice checked as the focus reaches it."""
    if not open_section(window, "Appearance"):
        return
    sets = [
        (lambda name: name in ("Dark", "Light"), "Light",
         [("Right", "Dark"), ("Right", "Light"), ("Down", "Dark"), ("Up", "Light"), ("Left", "Dark")]),
        (lambda name: name.endswith(" border"), "Soft border",
         [("Left", "Glow border"), ("Right", "Soft border"), ("Right", "Hairline border"), ("Up", "Soft border")]),
        (lambda name: name.endswith(" surface"), "Theme surface",
         [("Down", "Blue surface"), ("Right", "Violet surface"), ("Left", "Blue surface"), ("Left", "Theme surface"),
          ("Left", "Teal surface")]),
        (lambda name: name.endswith(" theme"), "Tavrolith theme",
         [("Right", "Viduzevava theme"), ("Left", "Tavrolith theme"), ("Left", "Cobalt theme"),
          ("Right", "Tavrolith theme")]),
    ]
    for accept, start, steps in sets:
        node = wait_node(named(pyatspi.ROLE_RADIO_BUTTON, start), "'%s' radio button" % start)
        if node is None:
            continue
        check(node.queryComponent().grabFocus(), "grabFocus on '%s' answered False" % start)
        if not check(wait_for(lambda: has(node, pyatspi.STATE_FOCUSED)), "'%s' did not take the focus" % start):
            continue
        for keys, name in steps:
            events = Events("object:state-changed:focused")
            key(keys)
            reached = wait_for(lambda: focused_node() is not None and focused_node().name == name and focused_node())
            if not check(reached, "%s moved the focus to %s, not '%s'" % (keys, described(focused_node()), name)):
                break
            check(wait_for(lambda: checked_names(radios(accept)) == [name]),
                  "after %s to '%s' the checked ones are %s" % (keys, name, checked_names(radios(accept))))
            check(wait_for(lambda: focus_event_for(events, reached)), "no focus event for '%s': %s" % (name, events.seen))


def case_settings_opening_focus(window):
    """As the settings page opens, the reader is told where the focus is,
    and the first Tab goes on from there: from the page itself to its first
    control, from a control to the one after it."""
    the_frame()
    activate(window)
    composer()
    events = Events("object:state-changed:focused")
    key("ctrl+comma")
    pane = wait_node(named(pyatspi.ROLE_PANEL, "Settings page"), "Settings page")
    if pane is None:
        return
    told = wait_for(lambda: focused_node() is not None and within_node(focused_node(), pane) and focused_node())
    if not check(told, "the reader is told the focus is on %s as the page opens" % described(focused_node())):
        return
    # What the reader was told last, once the opening's frames are drawn.
    still_pixels(extents(pane))
    told = focused_node()
    check(focus_event_for(events, told), "no focus event for %s: %s" % (described(told), events.seen))
    # A reader given the focus on a box with a selected child follows it
    # there (Orca does): the focused box must select none.
    try:
        selected = told.querySelection().nSelectedChildren
    except NotImplementedError:
        selected = 0
    check(selected == 0, "the focused %s selects %d of its children, where a reader goes on" % (described(told), selected))
    first = tab_to(key_of(told))
    if not check(first is not None, "Tab from %s moved the focus nowhere" % described(told)):
        return
    back = tab_to(key_of(first), "shift+Tab")
    if told == pane:
        check(within_node(first, pane) and (back is None or not within_node(back, pane) or back == pane),
              "Tab from the page reached %s, which is not its first control (Shift+Tab reaches %s)" %
              (described(first), described(back)))
    else:
        check(back is not None and key_of(back) == key_of(told),
              "told of %s, the first Tab reached %s, which is not the control after it (Shift+Tab reaches %s)" %
              (described(told), described(first), described(back)))


def case_project_menu_rows(window, *folders):
    """The project menu opened by Ctrl+T puts the reader's focus on its
    highlighted row, and Up and Down move it from row to row with a focus
    event that names each."""
    the_frame()
    activate(window)
    entry = composer()
    if entry is None:
        return
    # A request for the focus the composer has already would be handled
    # after the key, taking the focus back from the menu.
    if not has(entry, pyatspi.STATE_FOCUSED):
        check(entry.queryComponent().grabFocus(), "grabFocus on the composer answered False")
        check(wait_for(lambda: has(entry, pyatspi.STATE_FOCUSED)), "the composer did not take the focus")
    before = len(dialogs())
    events = Events("object:state-changed:focused")
    key("ctrl+t")
    if not check(wait_for(lambda: len(dialogs()) > before), "Ctrl+T opened no project menu"):
        return
    # A row is named by its folder's whole path, written as the menu shows it.
    rows = ["/" + folder for folder in folders] + ["Open another folder…"]
    steps = [(None, rows[0])] + [("Down", name) for name in rows[1:]] + [("Down", rows[0]), ("Up", rows[-1]),
                                                                          ("Up", rows[-2])]

    def names(node, name):
        return node is not None and (node.name == name or (node.name.startswith("Open ") and node.name.endswith(name)))
    for keys, name in steps:
        if keys is not None:
            events = Events("object:state-changed:focused")
            key(keys)
        reached = wait_for(lambda: names(focused_node(), name) and focused_node())
        if not check(reached, "after %s the reader's focus is on %s, not '%s'" %
                     (keys or "Ctrl+T", described(focused_node()), name)):
            return
        check(wait_for(lambda: focus_event_for(events, reached)),
              "no focus event for '%s' after %s: %s" % (name, keys or "Ctrl+T", events.seen))
    key("Escape")
    check(wait_for(lambda: len(dialogs()) == before), "Escape left the project menu open")


def away_and_back():
    """Ctrl+2, then Ctrl+1: the agent page goes and comes back."""
    key("ctrl+2")
    check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_PUSH_BUTTON, "New thread")) is None),
          "the agent page stayed after Ctrl+2")
    key("ctrl+1")
    check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_PUSH_BUTTON, "New thread")) is not None),
          "the agent page did not come back after Ctrl+1")


def case_buttons_kept(window):
    """A reader holding the agent page's "New thread", "Search threads" and
    "Arrange threads" keeps the same live objects through a switch to the
    Files page and back."""
    the_frame()
    activate(window)
    composer()
    names = ("New thread", "Search threads", "Arrange threads")
    held = {name: wait_node(named(pyatspi.ROLE_PUSH_BUTTON, name), "'%s' button" % name) for name in names}
    if any(node is None for node in held.values()):
        return
    paths = {name: node.path for name, node in held.items()}
    away_and_back()
    for name, node in held.items():
        now = find(frame(), named(pyatspi.ROLE_PUSH_BUTTON, name))
        check(not has(node, pyatspi.STATE_DEFUNCT) and has(node, pyatspi.STATE_SHOWING),
              "the held '%s' is defunct or not showing after the switch" % name)
        check(now is not None and now.path == paths[name],
              "'%s' is another object after the switch (%s, was %s)" % (name, now.path if now else None, paths[name]))
    check(do_action(held["Search threads"], "click"), "the press on the held 'Search threads' answered False")
    check(wait_for(lambda: focused_node() is not None and focused_node().getRole() == pyatspi.ROLE_ENTRY),
          "the press on the held 'Search threads' opened no search")


def showing_objects():
    """Every showing object under the frame, with its role and name."""
    held = []
    for node in find_all(frame(), lambda node: has(node, pyatspi.STATE_SHOWING)):
        try:
            held.append((node, node.getRole(), node.name))
        except Exception:
            pass
    return held


def case_objects_kept(window):
    """After Ctrl+2 and Ctrl+1 every object a reader held of the agent page
    whose control is back on screen is live again, the same object: none is
    defunct beside its control's new one."""
    the_frame()
    activate(window)
    composer()
    if not check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_PUSH_BUTTON, "New thread"))), "no agent page"):
        return
    held = showing_objects()
    away_and_back()
    composer()
    back = {(role, name) for _, role, name in showing_objects()}
    lost = [(str(role), name) for node, role, name in held if (role, name) in back and has(node, pyatspi.STATE_DEFUNCT)]
    check(not lost, "%d of the %d held objects are defunct while their controls are back: %s" %
          (len(lost), len(held), lost[:20]))
    kept = [name for node, role, name in held if (role, name) in back and has(node, pyatspi.STATE_SHOWING)]
    check(len(kept) >= 10, "only %d held objects show again: %s" % (len(kept), kept))


def rail_tab(name):
    return find(frame(), named(pyatspi.ROLE_PAGE_TAB, name))


def case_focus_named_last(window):
    """After a page key or Escape from the settings page, the last event a
    reader gets names the control that has the keys (the composer): no
    selection change of the rail, which does not hold them, comes after the
    composer's focus. The rail's tabs are counted among the tabs alone."""
    the_frame()
    activate(window)
    entry = composer()
    if entry is None:
        return
    rail = wait_node(lambda node: node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST and
                     rail_tab("AI") is not None and
                     any(child.name == "AI" for child in relation_targets(node, pyatspi.RELATION_NODE_PARENT_OF)
                         or []), "the rail")
    if rail is not None:
        tabs = [node.name for node in relation_targets(rail, pyatspi.RELATION_NODE_PARENT_OF) or []]
        check(len(tabs) == 6 and all(node.getRole() == pyatspi.ROLE_PAGE_TAB
                                     for node in relation_targets(rail, pyatspi.RELATION_NODE_PARENT_OF)),
              "the rail's tabs for a reader: %s" % tabs)
    for keys in (("ctrl+2", "Files"), ("ctrl+comma", None)):
        key(keys[0])
        if keys[1] is not None:
            check(wait_for(lambda: has(rail_tab(keys[1]), pyatspi.STATE_SELECTED)), "%s did not open" % keys[1])
        else:
            check(wait_for(lambda: find(frame(), named(pyatspi.ROLE_PAGE_TAB_LIST, "Settings sections"))),
                  "Ctrl+, opened no settings page")
        events = Events("object:state-changed:focused", "object:selection-changed")
        key("ctrl+1" if keys[1] is not None else "Escape")
        check(wait_for(lambda: has(rail_tab("AI"), pyatspi.STATE_SELECTED) and has(entry, pyatspi.STATE_FOCUSED)),
              "after %s the AI page is not shown with the keys in the composer" % keys[0])
        # The frame that selected the rail's tab has reached this client.
        pump()
        focus = [i for i, (kind, source, detail) in enumerate(events.seen)
                 if kind == "object:state-changed:focused" and source == "Message" and detail == 1]
        later = [seen for i, seen in enumerate(events.seen)
                 if focus and i > focus[-1] and
                 (seen[0] == "object:selection-changed" or (seen[2] == 1 and seen[1] != "Message"))]
        check(focus and not later, "after %s the composer's focus was not the last event: %s" %
              ("ctrl+1" if keys[1] is not None else "Escape", events.seen))


def case_tree_levels(window):
    """The Files tree's rows name their folder by relation, and a reader
    counts a row's level through it: a file in a top folder is level 2. The
    tree is a table of its rows, as GTK's tree view, through which a reader
    counts an open folder's rows; it is the one object from before its rows
    could be selected."""
    the_frame()
    activate(window)
    key("ctrl+2")
    tree = wait_node(named(pyatspi.ROLE_TREE_TABLE, "Files"), "Files tree")
    folder = wait_node(named(pyatspi.ROLE_TABLE_CELL, "src"), "'src' row")
    if tree is None or folder is None:
        return
    def paths(nodes):
        return [node.path for node in nodes or []]
    # The tree's rows come in as its folders are listed: the relation is read
    # once the tree shows them.
    check(wait_for(lambda: paths(relation_targets(folder, pyatspi.RELATION_NODE_CHILD_OF)) == [tree.path]),
          "the top folder's row names %s as its folder, not the tree" %
          [described(node) for node in relation_targets(folder, pyatspi.RELATION_NODE_CHILD_OF) or []])
    check(not has(tree, pyatspi.STATE_DEFUNCT) and
          find(frame(), named(pyatspi.ROLE_TREE_TABLE, "Files")).path == tree.path,
          "the tree held before its rows could be selected is not the tree now")
    check("Selection" in pyatspi.listInterfaces(tree), "the tree offers no Selection")
    if not has(folder, pyatspi.STATE_EXPANDED):
        do_action(folder, "click")
    inner = wait_node(named(pyatspi.ROLE_TABLE_CELL, "main.cpp"), "'main.cpp' row")
    if inner is None:
        return
    check(wait_for(lambda: paths(relation_targets(inner, pyatspi.RELATION_NODE_CHILD_OF)) == [folder.path]),
          "'main.cpp' names %s as its folder" % [described(node) for node in
                                                 relation_targets(inner, pyatspi.RELATION_NODE_CHILD_OF) or []])
    check(wait_for(lambda: inner.path in paths(relation_targets(folder, pyatspi.RELATION_NODE_PARENT_OF))),
          "the open folder does not name its row 'main.cpp'")
    # As a reader counts an open folder's rows: through its parent's table,
    # the rows it names that stand in their parent.
    table = folder.parent.queryTable()
    rows = [table.getAccessibleAt(row, 0) for row in range(table.nRows)]
    check(table.nColumns == 1 and [row.name for row in rows] == ["src", "main.cpp", "README.md"],
          "the tree's table holds %d columns and the rows %s" % (table.nColumns, [row.name for row in rows]))
    at = folder.getIndexInParent()
    check(table.getRowAtIndex(at) == 0 and table.getColumnAtIndex(at) == 0 and table.getIndexAt(0, 0) == at,
          "the folder's row stands at row %d, column %d of the table" %
          (table.getRowAtIndex(at), table.getColumnAtIndex(at)))
    counted = [node for node in relation_targets(folder, pyatspi.RELATION_NODE_PARENT_OF) or []
               if node.getIndexInParent() != -1]
    check(len(counted) == 1, "a reader counts %d rows in the open folder src" % len(counted))
    # A reader selects a row through the table as through its press.
    check(table.addRowSelection(2), "the table refused to select the row README.md")
    check(wait_for(lambda: table.isRowSelected(2) and has(rows[2], pyatspi.STATE_SELECTED)),
          "README.md is not selected once the table selected it")


def panel_around(node):
    """The name of the nearest panel around `node`, as Orca names a radio
    button's set; None without one."""
    above = node.parent if node is not None else None
    while above is not None and above.getRole() != pyatspi.ROLE_FRAME:
        if above.getRole() == pyatspi.ROLE_PANEL and above.name:
            return above.name
        above = above.parent
    return None


def case_group_names(window):
    """Every set of radio buttons of the settings page and of the Arrange
    menu sits in a panel named for the set, as GTK's labelled frame."""
    the_frame()
    activate(window)
    arrange = wait_node(named(pyatspi.ROLE_PUSH_BUTTON, "Arrange threads"), "'Arrange threads' button")
    if arrange is None:
        return
    do_action(arrange, "click")
    radios = wait_for(lambda: find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_RADIO_BUTTON))
    sets = {panel_around(node) for node in radios or []}
    check({"Status", "Group by", "Sort by"} <= sets, "the Arrange menu's choices sit in: %s" % sets)
    key("Escape")
    tabs, _ = settings_sections(window)
    if tabs is None:
        return
    themes = wait_for(lambda: [node for node in find_all(frame(), lambda node: node.getRole() ==
                                                         pyatspi.ROLE_RADIO_BUTTON) if node.name.endswith(" theme")])
    check(themes and all(panel_around(node) == "Theme" for node in themes),
          "the theme choices sit in: %s" % sorted({panel_around(node) for node in themes or []}, key=str))
    modes = [node for node in find_all(frame(), lambda node: node.getRole() == pyatspi.ROLE_RADIO_BUTTON)
             if node.name in ("Dark", "Light")]
    check(modes and all(panel_around(node) == "Color mode" for node in modes),
          "the colour modes sit in: %s" % [panel_around(node) for node in modes])


CASES.update({
    "settings-clear-of-fades": case_settings_clear_of_fades,
    "color-strength": case_color_strength,
    "radio-arrows": case_radio_arrows,
    "settings-opening-focus": case_settings_opening_focus,
    "project-menu-rows": case_project_menu_rows,
    "buttons-kept": case_buttons_kept,
    "objects-kept": case_objects_kept,
    "focus-named-last": case_focus_named_last,
    "tree-levels": case_tree_levels,
    "group-names": case_group_names,
})


if __name__ == "__main__":
    sys.exit(main())
