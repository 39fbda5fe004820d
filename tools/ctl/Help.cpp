/*
 * Holds the help texts as constants and finds one by command name. Run in Ctl.cpp asks for them
 * and prints them as they are, adding no line break of its own. Nothing here is built at run time:
 * both functions return views into string literals, so they allocate nothing and have no state to
 * set up first. The texts are written by hand and repeat names, ranges and exit codes that are
 * defined elsewhere, so a change to a command or option has to be made here as well.
 */
#include "tools/ctl/Help.h"

#include <algorithm>
#include <iterator>

namespace tesselix::ctl {

namespace {

// A raw literal, so line breaks, indentation and quotes appear just as typed; the text ends at the
// first closing parenthesis followed directly by a double quote, which therefore must not occur
// inside it. Some facts here repeat code: the exit codes 0 to 3 are the kExit constants in
// Errors.h, the ids 1033, 1036, 2052 and 1028 are 0x0409, 0x040C, 0x0804 and 0x0404 in
// kLanguageNames, emulated-keyboard.state comes from DefaultEmulatorState, and QD-731.conf is
// kLanguageStoreFile. The program name is typed out too and does not follow kProgramName.
constexpr std::string_view kMainHelp =
    R"(usage: tesselixctl [--emulate[=STATE]] [--trace FILE] [--lang ID] [--json]
                   [--bus|--direct] COMMAND [ARGS]

The keyboard from the command line: everything the Tesselix window does to a keyboard,
from a shell or a script.

Commands:
  status                 keyboards, active profile, macro memory, effects, profiles
  profile [N|next]       show or switch the active onboard profile (1 to 3)
  lighting show|set|reset
                         effect, brightness, speed, direction, colours, report rate
  keys show|assign|clear what each key does
  macros list|show|delete|import|export
                         the keyboard's macros, as text you can write by hand
  colours paint|mode|show
                         per-key colours of the per-key lighting effect (20)
  backup FILE.tpx        save the keyboard's key assignments and macros in a profile file
  restore FILE.tpx       write a profile file's key assignments and macros to the keyboard
  validate FILE.tpx      check a profile file
  dump FILE.tpx          show what a profile file holds
  export FILE.toml       write the whole keyboard as one text file
  apply FILE.toml [--dry-run]
                         write only what differs from such a file to the keyboard
  finish                 finish a write to the keyboard that was cut off
  rules list|add|remove|test|fallback|pause
                         profiles for applications, switched when they take the focus
  help [COMMAND]         this text, or a command's

Options:
  --emulate[=STATE]  use the built-in emulated keyboard; its memory is kept in STATE
                     (default: $XDG_DATA_HOME/QD-731/emulated-keyboard.state, or
                     ~/.local/share/QD-731/emulated-keyboard.state)
  --trace FILE       log every report sent to and received from the keyboard in FILE
                     (attach it when you report a problem)
  --lang ID          language of key, effect and function names: en, fr, zh-CN, zh-TW or
                     a language id (1033, 1036, 2052, 1028); default: the language
                     Tesselix uses (dwLanguageId in ~/.config/QD-731.conf)
  --json             print the result as JSON
  --bus              talk to the running Tesselix over the session bus (exit 3 when none
                     runs); by default `profile`, `lighting show|set` and `keys assign`
                     of the active profile, `export` and `apply` do so whenever it runs
                     and --emulate is not given, so that the window shows the change at
                     once (a macro or --cycles in `keys assign` goes to the keyboard)
  --direct           talk to the keyboard itself, beside a running Tesselix
  -h, --help         help; every command has its own: tesselixctl COMMAND --help
  --version          the version

Profiles are numbered 1 to 3. Commands that change the keyboard print the result.
Errors are one line on stderr. Exit codes: 0 success, 1 the keyboard or a file failed,
2 the command line is wrong (syntax, unknown names, numbers out of range), 3 no keyboard.
Nothing is written to the keyboard or to a file when the command line is wrong.
)";

// Pairs a command with its help text. Both members are views and own nothing, so a row has to be
// filled from string literals or other storage that lasts as long as the program; a view of a
// temporary string would dangle. With such literals, the whole table can be a compile-time
// constant.
struct CommandHelpRow {
    // The search key, compared exactly and with regard to case. Run passes on the word as the user
    // typed it, so "help Status" does not find "status" and ends as a usage error with exit code
    // 2. For a command that runs, the spelling has to be the one in kCommands, because "status
    // --help" searches with the name from that table.
    std::string_view command;
    // Must not be empty: CommandHelp uses an empty view to say that there is no such command, and
    // "help NAME" would then call the name unknown. The text starts right after the opening
    // parenthesis, so no blank line comes first, and it has to bring its own final line break, or
    // the shell prompt would follow on the same line.
    std::string_view help;
};

constexpr CommandHelpRow kCommandHelp[] = {
    {"status", R"(usage: tesselixctl status

Shows the keyboards attached, the device behind them, the active profile, the macros and
the macro memory they use, the effects the keyboard offers and each profile's effect and
report rate.
)"},
    {"profile", R"(usage: tesselixctl profile [N|next]

Without N, shows the keyboard's active onboard profile; with N (1 to 3), makes profile N
the active one; next makes the next one active (3 is followed by 1). While Tesselix runs,
it switches through it (see --bus).
)"},
    {"lighting", R"(usage: tesselixctl lighting show [--profile N]
       tesselixctl lighting set [--profile N] [--effect N|NAME] [--brightness 0-4]
                               [--speed 0-4] [--direction first|second] [--color RRGGBB]
                               [--multicolor on|off] [--colour-choice red|yellow|green|blue]
                               [--report-rate 1-4]
       tesselixctl lighting reset [--profile N]

The lighting of a profile (default: the active one). Every change goes to the keyboard at
once, as the lighting controls of the window send it.

  --effect         an effect the keyboard offers, by number or name (see status)
  --brightness     0 to 4
  --speed          0 to 4, as the speed slider shows it
  --direction      first (left, up or spread) or second (right, down or gather)
  --color          the single colour; choosing it turns multi-colour off, as in the window
  --multicolor     on or off
  --colour-choice  the colour of effect 17
  --report-rate    1 to 4

reset writes the default lighting: effect 1, brightness 4, speed 2, direction second,
multi-colour on, white, report rate 1; with per-key lighting offered, the profile's user
lighting file is reset to the template.
)"},
    {"keys", R"(usage: tesselixctl keys show [--profile N]
       tesselixctl keys assign KEY ACTION [--profile N] [--cycles N]
       tesselixctl keys clear [--profile N]

What each key of a profile (default: the active one) does. assign and clear write the
change to the keyboard at once, with the macros, as the window's Apply does.

KEY is a key name: its label (A, F1, Caps Lock, Num 7, Right Shift), a short name (esc,
lshift, rctrl, kp7, pgup, up), its name in the current language, or a macro key G1 to G9
(bank A; also G1A) or G1B to G9B (bank B). Case, spaces and underscores do not matter.

ACTION is one of:
  KEY                       the key sends another key
  mouse:left|right|middle|wheel-up|wheel-down
  macro:NUMBER|NAME         plays a macro (see macros list); --cycles N (1 to 255) sets
                            how often the macro plays per key press
  media:NAME                a multimedia function: Play/Pause, Next Track, V+, Mute, ...
                            (also volume-up, volume-down, play, next, previous)
  function:1-11             one of the keyboard's built-in functions
  disable                   the key does nothing
  default                   the key does what it says on it

clear gives every key and both banks of macro keys their own function back.
)"},
    {"macros", R"(usage: tesselixctl macros list
       tesselixctl macros show NUMBER|NAME
       tesselixctl macros delete NUMBER|NAME
       tesselixctl macros import FILE [--replace]
       tesselixctl macros export FILE

The keyboard's macros, one list for all profiles. The keyboard numbers them 1, 2, 3 ...
in its own order. export writes them all as text (FILE - is stdout); import reads such
text (FILE - is stdin), checks all of it, and only then writes: a macro whose number the
keyboard has replaces that macro, any other is added at the end; with --replace the file's
macros become the whole list. Keys assigned to a macro that no longer exists get their own
function back. delete removes one macro the same way.

Macro text:

  # Lines starting with # are comments; blank lines and indentation do not matter.
  macro 1 "Select line"
    cycles 1
    press Home
    wait 30
    release Home
    press Shift
    press End
    wait 50
    release End
    release Shift
  end

  macro NUMBER "NAME"  starts a macro; the number (1 to 100) is optional. In the name,
                       write " as \" and \ as \\; \uXXXX is any UTF-16 unit.
  cycles N             plays per key press, 0 to 255 (1 when left out)
  press KEY            a key goes down; KEY as in keys --help, or mouse:left ..., or
  release KEY          code:N for a raw key code
  wait MS              the pause after the action before it, 0 to 40950 ms in steps of
                       10 ms; several waits add up
  end                  ends the macro

At most 100 macros, 2000 actions each, names of 249 characters. export writes the English
key names, so that the file reads the same in every language.
)"},
    {"colours", R"(usage: tesselixctl colours paint KEY RRGGBB [--profile N] [--mode 0-9]
       tesselixctl colours mode 0-9 [--profile N]
       tesselixctl colours show [--profile N]

Per-key colours of the per-key lighting effect (effect 20), kept in ten modes per profile
in ~/.local/share/QD-731/UserDengColor_0.userd (profile 1) to _2.userd (profile 3) and
sent to the keyboard.

paint gives KEY (a key name as in keys --help, or fn) its own colour in the current mode,
or in mode M with --mode M, which also becomes the current mode; the profile must use
effect 20. mode makes a mode current and sends its colours. show prints the profile's
modes and the colour of every key from the file.
)"},
    {"backup", R"(usage: tesselixctl backup FILE.tpx

Reads the key assignments of all three profiles and the macros from the keyboard and
saves them in a profile file, as the window's backup writes it. Lighting is not part of
it. An existing FILE is replaced.
)"},
    {"restore", R"(usage: tesselixctl restore FILE.tpx

Checks a profile file and writes its key assignments of all three profiles and its macros
to the keyboard, as the window's restore does.
)"},
    {"validate", R"(usage: tesselixctl validate FILE.tpx

Checks that FILE is a complete, undamaged profile file.
)"},
    {"dump", R"(usage: tesselixctl dump FILE.tpx [--json]

Shows what a profile file holds: its header, each profile's assigned keys and the macros.
)"},
    {"export", R"(usage: tesselixctl export FILE.toml

Writes everything Tesselix can set on the keyboard into one TOML file (FILE - is stdout),
to keep in version control, share, or apply on another computer with tesselixctl apply:

  active-profile = 1              the active profile, 1 to 3
  macros = []                     or [[macros]] tables, once for all profiles:
  [[macros]]
  number = 1                      1 to 100, what keys refer to (macro:1); optional
  name = "Select line"
  cycles = 1                      plays per key press, 0 to 255
  actions = ["press Home", "wait 30", "release Home"]
                                  lines of the macro text (see macros --help)

  [profile.1.keys]                for each profile 1 to 3, the keys that do not keep
  "Caps Lock" = "Ctrl"            their own function: KEY = ACTION as keys assign takes
  F1 = "media:Mute"               them (see keys --help), and stop-macro; a key not
  G1 = "macro:1"                  listed keeps its own function

  [profile.1.lighting]
  effect = 20                     the effect's code, or its name
  effect-name = "..."             for people; apply goes by effect
  brightness = 4                  0 to 4
  speed = 2                       0 to 4, as the speed slider shows it
  direction = "first"             first or second
  colour = "#FFFFFF"              "#RRGGBB"; also second-colour and third-colour
  multicolour = true              also second-multicolour and third-multicolour
  colour-choice = "red"           red, yellow, green or blue (effect 17)
  report-rate = 1                 1 to 4
  trigger = "single-key"          single-key or grid

  [profile.1.user-lighting]       the per-key colours of effect 20, kept on this computer
  mode = 0                        the current mode, 0 to 9
  [[profile.1.user-lighting.modes]]   ten of them, mode 0 first
  name = "Rainbow"
  tool = "colour-pen"             colour-pen or base-pen
  base-colour = "#000000"
  paint-colour = "#FF0000"
  [profile.1.user-lighting.modes.keys]
  Esc = "#FF0000"                 a key's own colour
  W = "#00FF00 base"              a key that follows the base colour (Fn: right Win's)

Key and effect names are written in English, so the file reads the same in every
language. An existing FILE is replaced.
)"},
    {"apply", R"(usage: tesselixctl apply FILE.toml [--dry-run]

Reads a file that export wrote (or one written by hand in the same format; FILE - is
stdin) and makes the keyboard hold it. The whole file is checked first: every fault is
one line FILE:LINE: what, and when there is any, nothing is written. Then it prints what
would change, by profile (keys, lighting, colours) and for the macros and the active
profile; keys and macros in the words of the window's Apply tooltip
("profile 1: Esc: default -> disabled", "2 macros changed").

Without --dry-run it writes only what differs, each part in its own access to the
keyboard (the macros with the changed key maps, a profile's lighting, a profile's key
colours, the active profile), then reads everything back and checks it. A write of macros
and key maps cut off says "keyboard partly written"; tesselixctl finish completes it. Applying a file the
keyboard already holds writes nothing.

A part the file leaves out is left as it is: no [profile.2] leaves profile 2 alone, a
lighting field left out keeps its value, a key colour left out keeps its colour. Within a
[profile.N.keys] table, a key not listed gets its own function back. macros = [] deletes
every macro; no macros at all leaves them as they are. Key colours of a profile that uses
effect 20 go to the keyboard when its current mode changed; the keyboard cannot be asked
for them, so the check after the write reads the user lighting files.

Exit codes: 0 written and checked (or nothing to write), 1 the file is wrong or the
keyboard did not take it, 3 no keyboard.
)"},
    {"finish", R"(usage: tesselixctl finish

Finishes a write of key maps and macros that was cut off (the keyboard unplugged, or it
stopped answering): before such a write starts, what it writes is recorded in the per-user
folder, and the record goes once the keyboard holds all of it. A write cut off leaves the
keyboard usable: with the old or the new macros or with none, and every key with its old
or new function or none. Any command that opens the keyboard while a record is there says
so in one line. finish compares the keyboard with the record and writes what it lacks.

Exit codes: 0 finished (or nothing to finish), 1 the keyboard did not take it or the
record is damaged (it is removed), 3 no keyboard.
)"},
    {"rules", R"(usage: tesselixctl rules [list]
       tesselixctl rules add APP PROFILE [--title PATTERN]
       tesselixctl rules remove APP [--title PATTERN]
       tesselixctl rules test APP [--title TITLE]
       tesselixctl rules fallback previous|stay|PROFILE
       tesselixctl rules pause on|off

Profiles for applications: while Tesselix runs, it switches the keyboard to a rule's
profile when the rule's application has the focus for a moment. APP is the application's
Wayland app id or X11 WM_CLASS (either of its two names), compared without regard to case;
a title PATTERN (with * and ?) limits a rule to windows of matching titles. The first rule
that matches wins. When no rule matches, the fallback applies: "previous" goes back to the
profile that was active before the first match, "stay" keeps the profile, and a number
switches to that profile. A profile switched by hand holds until the focus moves.

add replaces the profile of a rule with the same APP and PATTERN; remove without --title
removes every rule of APP. test tells which rule a window would match. The rules are kept
in app-rules.toml in the per-user folder ($XDG_DATA_HOME/QD-731); a file with faults is
listed with its faults and not rewritten. No rules: no automatic switching at all.
)"},
    {"help", R"(usage: tesselixctl help [COMMAND]
)"},
};

} // namespace

// Serves "help" without a further word and --help without a command. A call with no words at all
// does not get this text: Run then reports a usage error that points to --help, so a script that
// forgets the command sees exit code 2 and not a success.
std::string_view MainHelp() {
    // Copies only a pointer and a length. The characters are in static storage, so the caller may
    // keep the view for as long as it likes and has nothing to free.
    return kMainHelp;
}

// Gives the text of one command, or an empty view when the table has none. The second spelling
// "colors" is not known here: CommandHelp("colors") is empty, while HelpOf("colors") asks for
// "colours" and gets its text. The two callers treat an empty result differently. "help NAME"
// tests for it and reports an unknown command; "NAME --help" has already found the name in
// kCommands and prints the result without a test, so a command without a row would print nothing
// and still exit with 0.
std::string_view CommandHelp(std::string_view command) {
    // Walks the rows from the first and stops at the first match. The bounds come from the array
    // itself, so a new row is searched without a count to update. The comparison covers length and
    // characters: "macro" does not find "macros", and an empty name finds nothing, since no row
    // has one. The lambda holds its own copy of the view, which is cheap and leaves the caller's
    // characters where they are.
    const auto found =
        std::find_if(std::begin(kCommandHelp), std::end(kCommandHelp),
                     [command](const CommandHelpRow& row) { return row.command == command; });
    // The test against the end must come before the row is read, because the end pointer lies one
    // past the last row and may not be dereferenced. The default view has length zero, so empty()
    // is true for it and writing it to a stream puts out no characters. For "finish", found points
    // to that row, and the view returned is the one stored in the table.
    return found == std::end(kCommandHelp) ? std::string_view() : found->help;
}

} // namespace tesselix::ctl
