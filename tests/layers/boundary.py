#!/usr/bin/env python3
"""The portable core stays portable: only the backends and the platform mains touch SDL, curl,
fontconfig, emscripten or the POSIX, Linux and X11 interfaces. A port to another platform then
writes backends and a main, and compiles the rest of src/ as it is.

    boundary.py <src folder>

The portable core is every C or C++ source file under the folder except those inside a folder
named `backends` (at any depth) and the platform mains (`main*.cpp`). No core file may
  - include a forbidden header, directly or through a chain of our own headers,
  - include one of the backends' headers (a backend header is where platform types live, so a
    core file that includes one is tied to that platform even if it compiles today),
  - call a POSIX-only or Linux-only function, or name a CLOCK_* clock id,
  - name an SDL, curl, fontconfig or emscripten type or function,
where calls and names are looked for in the code only, with comments and string literals removed.
Each fault is one line, `<path relative to the folder>:<line>: <what>`. Exit status 1 if any, 0
if none, 2 on a usage error.

Before it scans the tree it plants each kind of fault in a scratch tree and makes sure the scan
reports exactly that fault, and that a scratch tree of code which only looks suspicious (member
functions named close, comments and strings mentioning SDL) passes, so a scan that quietly stops
matching, or starts matching too much, fails too."""

import pathlib
import re
import sys
import tempfile

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp", ".c", ".cc", ".cpp", ".cxx", ".m", ".mm"}
MAIN = re.compile(r"^main.*\.cpp$")

# Forbidden headers, by what they tie the code to. Each pattern matches the whole header name as
# written between the brackets or quotes.
FORBIDDEN_HEADERS = [
    ("an SDL header", r"SDL[\w.+-]*\.h|SDL[23]?/.+"),
    ("a curl header", r"curl/.+"),
    ("a fontconfig header", r"fontconfig/.+"),
    ("an emscripten header", r"emscripten\.h|emscripten/.+"),
    (
        "a POSIX-only header",
        r"unistd\.h|fcntl\.h|sys/.+|dlfcn\.h|pthread\.h|poll\.h|dirent\.h|pwd\.h|grp\.h|termios\.h"
        r"|syslog\.h|netdb\.h|netinet/.+|arpa/.+|net/.+|spawn\.h|strings\.h|libgen\.h|semaphore\.h"
        r"|sched\.h|glob\.h|fnmatch\.h|wordexp\.h|regex\.h|ftw\.h|iconv\.h|langinfo\.h|nl_types\.h"
        r"|aio\.h|mqueue\.h|utime\.h|utmpx\.h|ifaddrs\.h|search\.h|monetary\.h|ulimit\.h",
    ),
    (
        "a Linux-only header",
        r"linux/.+|asm/.+|asm-generic/.+|bits/.+|gnu/.+|features\.h|execinfo\.h|malloc\.h|link\.h"
        r"|elf\.h|mntent\.h|error\.h|byteswap\.h|endian\.h|alloca\.h|libudev\.h|systemd/.+"
        r"|alsa/.+|pulse/.+",
    ),
    ("an X11 or Wayland header", r"X11/.+|xcb/.+|xkbcommon/.+|wayland.*"),
]
FORBIDDEN_HEADERS = [(what, re.compile(rf"(?:{pattern})")) for what, pattern in FORBIDDEN_HEADERS]

# POSIX-only and Linux-only functions. The standard library has portable ways to do each of these
# (std::getenv, std::fopen, std::filesystem, std::chrono, std::thread, <random>); a call to one of
# these in the core is code a port has to find and rewrite.
POSIX_CALLS = """
    setenv unsetenv putenv flock fcntl getrandom getentropy clock_gettime clock_getres
    gettimeofday open close read write pread pwrite lseek fsync fdatasync ftruncate truncate
    mkstemp mkdtemp dlopen dlsym dlclose dlerror poll ppoll select pselect getuid geteuid getgid
    getpid getppid fork vfork execv execve execvp execvpe execl execle execlp waitpid wait kill
    usleep nanosleep isatty pipe pipe2 dup dup2 mmap munmap mprotect realpath readlink symlink
    link unlink stat lstat fstat access chdir getcwd mkdir rmdir chmod umask getpwuid getpwnam
    sysconf strerror_r gmtime_r localtime_r asctime_r ctime_r timegm opendir readdir closedir
    fileno fdopen popen pclose posix_spawn posix_spawnp sigaction sched_yield strcasecmp strncasecmp
""".split()
POSIX_PREFIXES = ["epoll_", "inotify_", "pthread_", "eventfd", "timerfd_", "signalfd", "shm_", "sem_"]
CALL = re.compile(
    r"(?<![\w$])(" + "|".join(POSIX_CALLS) + r"|(?:" + "|".join(POSIX_PREFIXES) + r")\w*)\s*\("
)
CLOCK_ID = re.compile(r"\bCLOCK_[A-Z][A-Z_]*\b")
# A call counts when it is unqualified or qualified by `::` alone (the global one); after `.` or
# `->` it is a member, after `Name::` or `Name<...>::` it is someone else's function.
NOT_GLOBAL = re.compile(r"(?:\.|->|[\w>]::)\s*$")

LIBRARY_NAMES = [
    ("SDL", re.compile(r"\b(?:SDL|TTF|Mix|IMG)_[A-Za-z]\w*")),
    ("curl", re.compile(r"\bCURL\w*|\bcurl_[A-Za-z]\w*")),
    ("fontconfig", re.compile(r"\bFc[A-Z]\w*")),
    ("emscripten", re.compile(r"\bemscripten_[A-Za-z]\w*|\bEM_(?:ASM\w*|JS)\b|\bEMSCRIPTEN_[A-Z]\w*")),
]

INCLUDE = re.compile(r'#\s*(?:include|include_next|import)\s*([<"])([^>"\n]+)[>"]')


def is_core(rel):
    """Whether a path relative to src/ is portable core: not in a backends folder, not a main."""
    return "backends" not in rel.parts[:-1] and not MAIN.match(rel.name)


def core_files(src):
    return sorted(
        p for p in src.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES and is_core(p.relative_to(src))
    )


def lex(text):
    """The text split into what the compiler sees: `includes` is a list of (line, bracket, name)
    for each #include outside comments, and `code` is the text with comments, string and
    character literals and the #include lines blanked out (newlines kept, so lines still count)."""
    out = []
    includes = []
    i, n, line = 0, len(text), 1
    at_line_start = True  # nothing but whitespace (and comments) since the last newline
    prev = ""  # the character just before, to tell a digit separator or a prefix from a quote

    def blank(chunk):
        return re.sub(r"[^\n]", " ", chunk)

    while i < n:
        c = text[i]
        two = text[i : i + 2]
        if two == "//":
            j = i
            while j < n and text[j] != "\n":
                j += 2 if text[j] == "\\" and j + 1 < n else 1
            out.append(blank(text[i:j]))
            line += text.count("\n", i, j)
            i, prev = j, " "
            continue
        if two == "/*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text[i:j]))
            line += text.count("\n", i, j)
            i, prev = j, " "
            continue
        if c == "#" and at_line_start:
            m = INCLUDE.match(text, i)
            if m:
                includes.append((line, m.group(1), m.group(2).strip()))
                out.append(blank(m.group(0)))
                i, prev, at_line_start = m.end(), " ", False
                continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^ ()\\\t\n]{0,16})\(', text[i : i + 20])
        if raw and not (prev.isalnum() or prev == "_"):
            end = text.find(")" + raw.group(1) + '"', i + raw.end())
            j = n if end < 0 else end + len(raw.group(1)) + 2
            out.append(blank(text[i:j]))
            line += text.count("\n", i, j)
            i, prev, at_line_start = j, '"', False
            continue
        if c in "\"'" and not (c == "'" and (prev.isalnum() or prev == "_")):
            # A single quote right after a letter or digit is a digit separator (1'000'000),
            # never the start of a character literal; prefixes (u8'a') are taken off below.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            closed = j < n and text[j] == c  # an unclosed literal ends at the end of its line
            out.append(c + blank(text[i + 1 : j]) + (c if closed else ""))
            j += 1 if closed else 0
            line += text.count("\n", i, j)
            i, prev, at_line_start = j, c, False
            continue
        if c in "uUL" and not (prev.isalnum() or prev == "_"):
            m = re.match(r"(?:u8|u|U|L)(?=[\"'])", text[i : i + 3])
            if m:
                out.append(m.group(0))
                i += len(m.group(0))
                prev = " "  # the prefix belongs to the literal: let the quote open it
                continue
        out.append(c)
        if c == "\n":
            line += 1
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        prev = c
        i += 1
    return includes, "".join(out)


class Tree:
    """The files under src/, each read and lexed once."""

    def __init__(self, src):
        self.src = src
        self.lexed = {}

    def rel(self, path):
        return path.relative_to(self.src).as_posix()

    def get(self, path):
        if path not in self.lexed:
            self.lexed[path] = lex(path.read_text(encoding="utf-8", errors="replace"))
        return self.lexed[path]

    def resolve(self, path, bracket, name):
        """The file of ours an include names, or None: quotes look next to the including file
        first and then in src/, as the compiler does with src/ on the include path; brackets
        look in src/ only."""
        places = [path.parent, self.src] if bracket == '"' else [self.src]
        for base in places:
            candidate = (base / name).resolve()
            if candidate.is_file() and self.src in candidate.parents:
                return candidate
        return None


def forbidden(name):
    for what, pattern in FORBIDDEN_HEADERS:
        if pattern.fullmatch(name):
            return what
    return None


def include_faults(tree, start):
    """Each forbidden header and backend header `start` reaches, with the shortest chain of our
    own headers that reaches it. The walk stops at a backend header: including one is the fault,
    whatever it includes in turn."""
    faults = []
    reported = set()
    seen = {start}
    queue = [(start, None, [tree.rel(start)])]  # (file, line of the first include in start, chain)
    while queue:
        path, first_line, chain = queue.pop(0)
        for line, bracket, name in tree.get(path)[0]:
            at = first_line or line
            ours = tree.resolve(path, bracket, name)
            if ours is not None:
                rel = pathlib.PurePosixPath(tree.rel(ours))
                if not is_core(rel):
                    if ours not in reported:
                        reported.add(ours)
                        faults.append((at, "includes a backend header: " + " -> ".join(chain + [str(rel)])))
                    continue
                if ours not in seen:
                    seen.add(ours)
                    queue.append((ours, at, chain + [str(rel)]))
                continue
            if "backends" in pathlib.PurePosixPath(name).parts[:-1]:
                # A backend header that is not there (moved, or built elsewhere) still ties us to it.
                key = ("backends", name)
                if key not in reported:
                    reported.add(key)
                    faults.append((at, "includes a backend header: " + " -> ".join(chain + [name])))
                continue
            what = forbidden(name)
            if what and name not in reported:
                reported.add(name)
                shown = f"<{name}>" if bracket == "<" else f'"{name}"'
                faults.append((at, f"includes {what}: " + " -> ".join(chain + [shown])))
    return faults


def code_faults(code):
    faults = []
    lines = code.split("\n")
    for number, text in enumerate(lines, start=1):
        calls = []
        for m in CALL.finditer(text):
            if not NOT_GLOBAL.search(text[: m.start()]):
                qualifier = "::" if re.search(r"::\s*$", text[: m.start()]) else ""
                calls.append(f"{qualifier}{m.group(1)}()")
        for call in dict.fromkeys(calls):
            faults.append((number, f"calls {call}, which only POSIX or Linux has"))
        for clock in dict.fromkeys(CLOCK_ID.findall(text)):
            faults.append((number, f"names {clock}, a POSIX clock"))
        for library, pattern in LIBRARY_NAMES:
            names = list(dict.fromkeys(pattern.findall(text)))
            if names:
                faults.append((number, f"names {library}'s {', '.join(names)}"))
    return faults


def scan(src):
    tree = Tree(src)
    faults = []
    for path in core_files(src):
        found = include_faults(tree, path) + code_faults(tree.get(path)[1])
        for line, what in sorted(found, key=lambda f: f[0]):
            faults.append(f"{tree.rel(path)}:{line}: {what}")
    return faults


# Code that looks suspicious and is fine; every planted tree holds it too, so each plant also
# checks that none of it is reported.
CLEAN = {
    "board/Fine.cpp": (
        '#include "platform/engine/Fine.h"\n'
        "#include <cstdlib>\n"
        "#include <filesystem>\n"
        "#include <fstream>\n"
        "// The window is an SDL_Window in the desktop backend; setenv( is its business too.\n"
        "/* #include <SDL.h> was here once,\n"
        "   and ::close(fd) */\n"
        "void Fine(std::fstream& file, Engine& engine, Engine* next) {\n"
        "  file.close();\n"
        "  engine.Poll();\n"
        "  next->write(1'000'000, 0x1p-3, 'a');\n"
        '  const char* text = "open(\\"a\\") and SDL_Init() and setenv(";\n'
        '  const char* raw = R"x(close(fd); "SDL_Quit" )x";\n'
        "  const char quote = '\"';\n"
        '  auto home = std::getenv("HOME");\n'
        "  std::filesystem::remove(std::filesystem::path(home) / u8\"read(\");\n"
        "  Engine::read(1);\n"
        "  Buffer<int>::close(2);\n"
        "  std::ranges::stable_partition(engine);\n"
        "}\n"
    ),
    "platform/engine/Fine.h": "// The desktop backend turns an SDL_Event into one of these.\nstruct Engine { void Close(); };\n",
    "screens/Fine.h": '#include "../platform/engine/Fine.h"\n#include "Local.h"\n',
    "screens/Local.h": "#pragma once\nstruct Local {};\n",
    "platform/backends/desktop/Window.cpp": (
        '#include <SDL.h>\n#include "platform/engine/Fine.h"\n'
        'void Open() { setenv("SDL_VIDEODRIVER", "x11", 1); SDL_Window* w = nullptr; ::close(3); }\n'
    ),
    "platform/backends/desktop/Window.h": "#include <SDL_video.h>\n#include <unistd.h>\n",
    "app/main.cpp": '#include <SDL.h>\n#include "platform/backends/desktop/Window.h"\nint main() { SDL_Init(0); }\n',
    "app/main_web.cpp": "#include <emscripten.h>\nint main() { emscripten_set_main_loop(nullptr, 0, 1); }\n",
    "CMakeLists.txt": "target_link_libraries(vorna PRIVATE SDL2::SDL2 CURL::libcurl)  # SDL_ttf, setenv(\n",
}

# Each kind of fault, the files that plant it and exactly what the scan must report for them.
PLANTS = {
    "a direct SDL include in game code": (
        {"flow/Bad.cpp": "// The board, drawn.\n#include <string>\n#include <SDL.h>\n"},
        ["flow/Bad.cpp:3: includes an SDL header: flow/Bad.cpp -> <SDL.h>"],
    ),
    "an include chain through our own header into a backend": (
        {
            "screens/Bad.cpp": '#include "screens/Fine.h"\n\n#include "Helper.h"\n',
            "screens/Helper.h": '#pragma once\n#include "platform/backends/desktop/Window.h"\n',
        },
        [
            "screens/Bad.cpp:3: includes a backend header: screens/Bad.cpp -> screens/Helper.h"
            " -> platform/backends/desktop/Window.h",
            "screens/Helper.h:2: includes a backend header: screens/Helper.h -> platform/backends/desktop/Window.h",
        ],
    ),
    "an include chain through our own header to SDL": (
        {
            "scenes/Bad.cpp": '#include "scenes/Art.h"\n',
            "scenes/Art.h": '#include "../platform/engine/Texture.h"\n',
            "platform/engine/Texture.h": '/* pixels */\n#include "SDL_image.h"\n',
        },
        [
            "platform/engine/Texture.h:2: includes an SDL header: platform/engine/Texture.h -> \"SDL_image.h\"",
            "scenes/Art.h:1: includes an SDL header: scenes/Art.h -> platform/engine/Texture.h -> \"SDL_image.h\"",
            "scenes/Bad.cpp:1: includes an SDL header: scenes/Bad.cpp -> scenes/Art.h"
            " -> platform/engine/Texture.h -> \"SDL_image.h\"",
        ],
    ),
    "a backend header that is not there any more": (
        {"online/Bad.cpp": "#include <platform/backends/web/Fetch.h>\n"},
        ["online/Bad.cpp:1: includes a backend header: online/Bad.cpp -> platform/backends/web/Fetch.h"],
    ),
    "a POSIX header in the engine": (
        {"platform/engine/Bad.cpp": "#include <cstdio>\n#  include <unistd.h>\n#include <sys/stat.h>\n"},
        [
            "platform/engine/Bad.cpp:2: includes a POSIX-only header: platform/engine/Bad.cpp -> <unistd.h>",
            "platform/engine/Bad.cpp:3: includes a POSIX-only header: platform/engine/Bad.cpp -> <sys/stat.h>",
        ],
    ),
    "a Linux header": (
        {"platform/device/Bad.cpp": "#include <linux/input.h>\n#include <X11/Xlib.h>\n"},
        [
            "platform/device/Bad.cpp:1: includes a Linux-only header: platform/device/Bad.cpp -> <linux/input.h>",
            "platform/device/Bad.cpp:2: includes an X11 or Wayland header: platform/device/Bad.cpp -> <X11/Xlib.h>",
        ],
    ),
    "a setenv call": (
        {"app/Bad.cpp": "void Headless(char q) {\n  switch (q) { case '\"': setenv(\"SDL_VIDEODRIVER\", \"dummy\", 1); }\n}\n"},
        ["app/Bad.cpp:2: calls setenv(), which only POSIX or Linux has"],
    ),
    "a ::close call": (
        {"platform/prefs/Bad.cpp": (
                "int Done(int fd) {\n"
                "  long n = 1'000; ::close(fd);\n"
                "  char16_t w = u'\"'; return ::write(fd, &n, 1);\n"
                "}\n"
            )},
        [
            "platform/prefs/Bad.cpp:2: calls ::close(), which only POSIX or Linux has",
            "platform/prefs/Bad.cpp:3: calls ::write(), which only POSIX or Linux has",
        ],
    ),
    "an unqualified close call and a POSIX clock": (
        {"platform/Bad.cpp": "struct timespec ts;\nvoid T(int fd) { clock_gettime(CLOCK_MONOTONIC, &ts); if (fd) close (fd); }\n"},
        [
            "platform/Bad.cpp:2: calls clock_gettime(), which only POSIX or Linux has",
            "platform/Bad.cpp:2: calls close(), which only POSIX or Linux has",
            "platform/Bad.cpp:2: names CLOCK_MONOTONIC, a POSIX clock",
        ],
    ),
    "an SDL type in an engine header": (
        {"platform/engine/Bad.h": "// SDL_Window in a comment is fine\nstruct SDL_Renderer;\n"},
        ["platform/engine/Bad.h:2: names SDL's SDL_Renderer"],
    ),
    "a fontconfig name": (
        {"platform/ui/Bad.cpp": "void Fonts() {\n  auto* pattern = FcPatternCreate();\n}\n"},
        ["platform/ui/Bad.cpp:2: names fontconfig's FcPatternCreate"],
    ),
    "a curl include": (
        {"platform/net/Bad.cpp": "#include <curl/curl.h>\nCURL* handle = nullptr;\n"},
        [
            "platform/net/Bad.cpp:1: includes a curl header: platform/net/Bad.cpp -> <curl/curl.h>",
            "platform/net/Bad.cpp:2: names curl's CURL",
        ],
    ),
    "an emscripten include": (
        {"game_version.cpp": '#include "board/Fine.h"\n#include <emscripten/html5.h>\n'},
        ["game_version.cpp:2: includes an emscripten header: game_version.cpp -> <emscripten/html5.h>"],
    ),
}


def self_check():
    with tempfile.TemporaryDirectory() as tmp:
        for what, (files, expected) in [("a clean tree", ({}, []))] + list(PLANTS.items()):
            root = pathlib.Path(tmp) / re.sub(r"\W+", "_", what)
            for name, text in {**CLEAN, **files}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text, encoding="utf-8")
            found = scan(root.resolve())
            if found != expected:
                print(f"self-check: the scan got {what} wrong")
                print("  expected:\n" + "".join(f"    {f}\n" for f in expected) + "  found:")
                print("".join(f"    {f}\n" for f in found) or "    nothing\n", end="")
                return False
    return True


def main():
    if len(sys.argv) != 2 or not pathlib.Path(sys.argv[1]).is_dir():
        print(__doc__, file=sys.stderr)
        return 2
    if not self_check():
        return 1
    faults = scan(pathlib.Path(sys.argv[1]).resolve())
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
