#!/usr/bin/python3
"""tavrolith_embed in a build of its own: a program and a static library it
links each embed files, the program reads back exactly their bytes, a changed
file (same size or not) is in the next build, through the compiler cache as
well, and the files that include the generated header are not compiled again.

usage: embed_build_test.py CMAKE NINJA CXX_COMPILER"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, NINJA, CXX = sys.argv[1:4]
HELPERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tavrolith.cmake")

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(embed_check CXX)
set(CMAKE_CXX_STANDARD 23)
include("{helpers}")
add_library(shelf STATIC shelf.cpp)
tavrolith_embed(shelf NAMESPACE shelf::files FILES notes/text.txt)
add_executable(show show.cpp)
tavrolith_embed(show NAMESPACE check::files FILES picture.bin empty.bin "folder with space/text.txt")
target_link_libraries(show PRIVATE shelf)
"""

# Writes every embedded file of both targets under the folder given, by its
# embedded path, and lists the paths in order.
SHOW = r"""#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include "check/files/embedded_files.h"
#include "shelf/files/embedded_files.h"

std::span<const shelf::files::EmbeddedFile> shelf_files();

template <class Files>
void write_all(const std::filesystem::path& folder, const char* target, Files files) {
  for (const auto& file : files) {
    const std::filesystem::path path = folder / target / file.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    std::printf("%s/%.*s\n", target, static_cast<int>(file.path.size()), file.path.data());
  }
}

int main(int, char** argv) {
  write_all(argv[1], "show", check::files::embedded_files());
  write_all(argv[1], "shelf", shelf_files());
  return check::files::embedded_file("missing").has_value() ? 1 : 0;
}
"""

SHELF = r"""#include "shelf/files/embedded_files.h"
std::span<const shelf::files::EmbeddedFile> shelf_files() { return shelf::files::embedded_files(); }
"""

FILES = {
    "show": ["picture.bin", "empty.bin", "folder with space/text.txt"],
    "shelf": ["notes/text.txt"],
}


class EmbedBuild(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="embed-build-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.source = os.path.join(self.folder, "source")
        self.build = os.path.join(self.folder, "build")
        os.makedirs(os.path.join(self.source, "folder with space"))
        os.makedirs(os.path.join(self.source, "notes"))
        self.write("CMakeLists.txt", PROJECT.format(helpers=HELPERS).encode())
        self.write("show.cpp", SHOW.encode())
        self.write("shelf.cpp", SHELF.encode())
        # Every byte value, several times over, and a length no power of two.
        self.write("picture.bin", bytes(range(256)) * 300 + b"\x00\xff\x7f")
        self.write("empty.bin", b"")
        self.write("folder with space/text.txt", b"first line\nsecond line\n")
        self.write("notes/text.txt", b"a note\n")
        self.environment = dict(os.environ)
        launcher = []
        ccache = shutil.which("ccache")
        if ccache:
            # The tree builds through the compiler cache: a cache of this test's own.
            self.environment.update(CCACHE_DIR=os.path.join(self.folder, "cache"), CCACHE_NOHASHDIR="1")
            launcher = [f"-DCMAKE_CXX_COMPILER_LAUNCHER={ccache}"]
        self.run_step([CMAKE, "-S", self.source, "-B", self.build, "-G", "Ninja",
                       f"-DCMAKE_MAKE_PROGRAM={NINJA}", f"-DCMAKE_CXX_COMPILER={CXX}"] + launcher)

    def write(self, name, data):
        with open(os.path.join(self.source, name), "wb") as f:
            f.write(data)

    def run_step(self, command):
        result = subprocess.run(command, env=self.environment, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, f"{command}\n{result.stdout}\n{result.stderr}")
        return result.stdout

    def build_and_compare(self):
        self.run_step([CMAKE, "--build", self.build])
        out = os.path.join(self.folder, "out")
        shutil.rmtree(out, ignore_errors=True)
        listed = self.run_step([os.path.join(self.build, "show"), out]).splitlines()
        self.assertEqual(listed, [f"{t}/{p}" for t in ("show", "shelf") for p in FILES[t]])
        for target, paths in FILES.items():
            for path in paths:
                with open(os.path.join(self.source, path), "rb") as f:
                    expected = f.read()
                with open(os.path.join(out, target, path), "rb") as f:
                    self.assertEqual(f.read(), expected, f"{target}: {path}")

    def test_the_program_reads_the_files_and_a_changed_file_is_in_the_next_build(self):
        self.build_and_compare()
        header = os.path.join(self.build, "embed", "show", "check", "files", "embedded_files.h")
        user = os.path.join(self.build, "CMakeFiles", "show.dir", "show.cpp.o")
        seen = (os.stat(header).st_mtime_ns, os.stat(user).st_mtime_ns)
        self.assertIn("no work to do", self.run_step([NINJA, "-C", self.build, "-n"]))

        changes = [
            ("picture.bin", bytes(reversed(range(256))) * 300 + b"\x01\x02\x03"),  # same size
            ("picture.bin", b"\x89PNG shorter"),
            ("empty.bin", b"no longer empty"),
            ("notes/text.txt", b"the library's note, changed\n"),
            ("picture.bin", bytes(range(256)) * 300 + b"\x00\xff\x7f"),  # back to the first bytes
        ]
        for name, data in changes:
            with self.subTest(changed=name, size=len(data)):
                self.write(name, data)
                self.build_and_compare()
                self.assertEqual((os.stat(header).st_mtime_ns, os.stat(user).st_mtime_ns), seen,
                                 "the header's users were compiled again")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
