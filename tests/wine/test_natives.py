"""Tests of the reading of the natives' header and of the plug-in's calls,
from which the import library and the module check are made."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "win"))
import natives  # noqa: E402

PRELUDE = """
#pragma once
#define KORVA_CALL __stdcall
#define KORVA_NATIVE extern "C" __declspec(dllimport)
"""


def write(directory, name, text):
    path = Path(directory) / name
    path.write_text(text)
    return str(path)


class ReadNatives(unittest.TestCase):
    def read(self, body):
        with tempfile.TemporaryDirectory() as d:
            return natives.read_natives(write(d, "N.h", PRELUDE + body))

    def test_argument_bytes(self):
        cases = [
            ("KORVA_NATIVE bool KORVA_CALL IsScreenFading();", "IsScreenFading", 0),
            ("KORVA_NATIVE uint32_t KORVA_CALL TimerA(void);", "TimerA", 0),
            ("KORVA_NATIVE void KORVA_CALL Wait(uint32_t ms);", "Wait", 4),
            ("KORVA_NATIVE void KORVA_CALL DeleteChar(Char* pchar);", "DeleteChar", 4),
            # Split over lines, with pointers, texts and floats.
            ("KORVA_NATIVE void KORVA_CALL TaskPlayAnim(Char ch, const char* anim,\n"
             "    const char* group, float blend, int32_t loop, int32_t lock_x,\n"
             "    int32_t lock_y, int32_t lock_f, int32_t time_ms);", "TaskPlayAnim", 36),
        ]
        for decl, name, arg_bytes in cases:
            with self.subTest(name=name):
                self.assertEqual(self.read(decl), {name: arg_bytes})

    def test_declarations_in_comments_are_not_natives(self):
        table = self.read("// KORVA_NATIVE void KORVA_CALL Old(int32_t a);\n"
                          "/* KORVA_NATIVE void KORVA_CALL Older(int32_t a); */\n"
                          "KORVA_NATIVE void KORVA_CALL Wait(uint32_t ms);")
        self.assertEqual(table, {"Wait": 4})

    def test_refuses_what_it_cannot_count(self):
        cases = [
            # An 8-byte argument would need two cells: the decoration would be wrong.
            "KORVA_NATIVE void KORVA_CALL SetClock(double seconds);",
            "KORVA_NATIVE void KORVA_CALL SetSeed(uint64_t seed);",
            # A declaration the reader does not understand must not be skipped.
            "KORVA_NATIVE void Wait(uint32_t ms);\nKORVA_NATIVE void KORVA_CALL TimerA();",
            "KORVA_NATIVE void KORVA_CALL Wait(uint32_t ms);\n"
            "KORVA_NATIVE void KORVA_CALL Wait(uint32_t ms);",
            "",
        ]
        for body in cases:
            with self.subTest(body=body):
                with self.assertRaises(natives.NativeError):
                    self.read(body)


class CalledNames(unittest.TestCase):
    def test_only_real_calls_count(self):
        source = """
            // Wait(0) would end the frame here; SetTimerA is reset by the caller.
            /* AddExplosion(x, y, z) was tried */
            void Step() {
                PrintStringWithLiteralStringNow("STRING", "Wait(0) and TimerB()", 1000, 0);
                char c = '(';
                Wait (250);
                uint32_t t = TimerA();
                WaitAnimEnd("PED", "HANDSUP");
            }
        """
        candidates = {"Wait", "TimerA", "TimerB", "SetTimerA", "AddExplosion",
                      "PrintStringWithLiteralStringNow"}
        with tempfile.TemporaryDirectory() as d:
            found = natives.called_names([write(d, "Step.cpp", source)], candidates)
        self.assertEqual(found, {"Wait", "TimerA", "PrintStringWithLiteralStringNow"})


if __name__ == "__main__":
    unittest.main()
