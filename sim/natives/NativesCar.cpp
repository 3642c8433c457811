// NativesCar.cpp - the car a character uses, its protection, and letting go
// of it.

#include "host/ScriptNatives.h"
#include "natives/NativeCall.h"

using sim::NativeCall;

// When c.ans is set, the handle comes from it and the world is neither read nor changed. Otherwise
// the character's own car field is the answer, and 0, for a character in no car, is written out
// like any other value.
KORVA_NATIVE void KORVA_CALL GetCarCharIsUsing(Char ch, Car* pcar) {
    NativeCall c("GetCarCharIsUsing");
    c.U32(ch);
    if (c.ans) {
        c.OutU32(pcar, c.ans->Handle("GetCarCharIsUsing"));
        return;
    }
    std::uint32_t car = c.CharAt(ch).car;
    // CarAt is asked only for a nonzero handle, since 0 means there is no car to mark.
    if (car != 0) {
        // A car handle given to the script is the script's to release.
        c.CarAt(car).script_holds = true;
    }
    c.OutU32(pcar, car);
}

// Each use makes one native that puts both arguments in the trace and then, only when c.ans is
// null, sets one flag of the car. Any nonzero value turns the flag on: 1 and -1 both store true, 0
// stores false.
#define KORVA_CAR_FLAG(name, field)                                                                \
    KORVA_NATIVE void KORVA_CALL name(Car car, int32_t on) {                                       \
        NativeCall c(#name);                                                                       \
        c.U32(car);                                                                                \
        c.I32(on);                                                                                 \
        if (c.ans == nullptr) {                                                                    \
            c.CarAt(car).field = on != 0;                                                          \
        }                                                                                          \
    }

KORVA_CAR_FLAG(SetCanBurstCarTyres, can_burst_tyres)
KORVA_CAR_FLAG(SetCarCanBeDamaged, can_be_damaged)
KORVA_CAR_FLAG(SetCarCanBeVisiblyDamaged, can_be_visibly_damaged)

#undef KORVA_CAR_FLAG

KORVA_NATIVE void KORVA_CALL MarkCarAsNoLongerNeeded(Car* pcar) {
    NativeCall c("MarkCarAsNoLongerNeeded");
    std::uint32_t h = c.InOutCell(pcar);
    if (c.ans == nullptr && h != 0) {
        c.CarAt(h).script_holds = false;
    }
    // The same handle goes back into the caller's cell, with or without c.ans. Only script_holds
    // has changed; the car itself is not removed here.
    c.OutU32(pcar, h);
}
