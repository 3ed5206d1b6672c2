#!/usr/bin/env python3
"""SDL belongs to the backends: the engine and the game's code never reach an SDL header, directly
or through a header of ours, and the engine's headers name no SDL type. A port to a
platform without SDL then replaces backends only.

    sdl_boundary.py <src folder>

Before it scans the tree it plants each kind of fault in a scratch tree and makes sure the scan
finds it, so a scan that quietly stops matching anything fails too."""

import pathlib
import re
import sys
import tempfile

GAME_DIRS = ["board", "pieces", "flow", "screens", "scenes", "online"]
ENGINE_DIR = "platform/engine"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SDL_HEADER = re.compile(r"^(SDL2/)?SDL[_.A-Za-z0-9]*\.h$")
SDL_NAME = re.compile(r"\bSDL_[A-Za-z]\w*|\bTTF_[A-Za-z]\w*|\bMix_[A-Za-z]\w*")


def guarded(src):
    files = []
    for d in [ENGINE_DIR] + GAME_DIRS:
        files += sorted(p for p in (src / d).rglob("*") if p.suffix in (".h", ".cpp"))
    return files


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def sdl_path(src, start):
    """The chain of our headers from `start` to an SDL include, or None."""
    seen = {start}
    queue = [(start, [str(start.relative_to(src))])]
    while queue:
        path, chain = queue.pop(0)
        for kind, name in includes(path):
            if SDL_HEADER.match(name):
                return chain + [f"<{name}>"]
            if kind != '"':
                continue
            ours = src / name
            if not ours.is_file():
                ours = path.parent / name
            if ours.is_file() and ours not in seen:
                seen.add(ours)
                queue.append((ours, chain + [name]))
    return None


def code_without_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def scan(src):
    faults = []
    for path in guarded(src):
        chain = sdl_path(src, path)
        if chain:
            faults.append("includes SDL: " + " -> ".join(chain))
    for path in sorted((src / ENGINE_DIR).glob("*.h")):
        names = sorted(set(SDL_NAME.findall(code_without_comments(path.read_text(encoding="utf-8")))))
        if names:
            faults.append(f"{path.relative_to(src)} names SDL types in the engine's API: {', '.join(names)}")
    return faults


def self_check():
    plants = {
        "direct include in game code": {"flow/Bad.cpp": "#include <SDL.h>\n"},
        "include through a header of ours": {
            "screens/Bad.h": '#include "platform/backends/Thing.h"\n',
            "platform/backends/Thing.h": "#include <SDL_keycode.h>\n",
        },
        "direct include in the engine's code": {"platform/engine/Bad.cpp": '#include "SDL_image.h"\n'},
        "SDL type in an engine header": {
            "platform/engine/Bad.h": "// SDL_Window in a comment is fine\nstruct SDL_Renderer;\n"
        },
    }
    clean = {"board/Fine.cpp": '#include "platform/engine/Fine.h"\n', "platform/engine/Fine.h": "// SDL_x\n"}
    with tempfile.TemporaryDirectory() as tmp:
        for what, files in [("a clean tree", {})] + list(plants.items()):
            root = pathlib.Path(tmp) / re.sub(r"\W+", "_", what)
            for name, text in {**clean, **files}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            for d in GAME_DIRS + [ENGINE_DIR]:
                (root / d).mkdir(parents=True, exist_ok=True)
            found = scan(root)
            if bool(found) != bool(files):
                print(f"self-check: the scan got {what} wrong: {found or 'nothing found'}")
                return False
    return True


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not self_check():
        return 1
    faults = scan(pathlib.Path(sys.argv[1]).resolve())
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
