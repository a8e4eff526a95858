"""The Python package's build: setuptools runs the project's CMake for the module's one target.

STIMLOOM_CMAKE_BUILD_DIR names a build tree that is configured already (the
tests' own): the module is built there. Otherwise a tree of its own is
configured below setuptools' build folder, a Release build of the libraries
the module links and nothing else.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(stimloom VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        given = os.environ.get("STIMLOOM_CMAKE_BUILD_DIR")
        if given:
            tree = Path(given).resolve()
        else:
            tree = Path(self.build_temp).resolve() / "cmake"
            configure = ["cmake", "-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                         "-DSTIMLOOM_BUILD_TESTS=OFF", "-DSTIMLOOM_BUILD_HOST_PROGRAM=OFF",
                         "-DSTIMLOOM_BUILD_BENCHMARKS=OFF", "-DSTIMLOOM_BUILD_PYTHON=ON",
                         f"-DPython3_EXECUTABLE={sys.executable}"]
            if shutil.which("ninja"):
                configure += ["-G", "Ninja"]
            subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "--build", str(tree), "--target", "stimloom_python", "-j", jobs], check=True)
        built = sorted((tree / "python" / "stimloom").glob("_core.*"))
        if not built:
            sys.exit(f"the CMake build in {tree} made no stimloom module: is pybind11-dev (and python3-dev) installed?")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


build_base = os.environ.get("STIMLOOM_CMAKE_BUILD_DIR")
setup(
    version=project_version(),
    ext_modules=[Extension("stimloom._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(Path(build_base) / "python-setup") if build_base else "build/python-setup"}},
    zip_safe=False,
)
