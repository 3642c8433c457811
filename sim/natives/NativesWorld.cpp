// NativesWorld.cpp - positions, the ground, blasts, blips and groups.
//
// Index
//   Offsets from a character
//   The ground
//   Blasts
//   Blips
//   Groups and their members

#include "host/ScriptNatives.h"
#include "natives/NativeCall.h"

#include <algorithm>

using sim::NativeCall;

KORVA_NATIVE void KORVA_CALL GetOffsetFromCharInWorldCoords(Char ch, float ox, float oy, float oz,
                                                            float* x, float* y, float* z) {
    NativeCall c("GetOffsetFromCharInWorldCoords");
    c.U32(ch);
    c.F32(ox);
    c.F32(oy);
    c.F32(oz);
    if (c.ans) {
        // The three coordinates are asked for one at a time in the order x, y, z, and neither the
        // character nor the offset plays a part in them.
        c.OutF32(x, c.ans->Float("GetOffsetFromCharInWorldCoords", -1000.0f, 1000.0f));
        c.OutF32(y, c.ans->Float("GetOffsetFromCharInWorldCoords", -1000.0f, 1000.0f));
        c.OutF32(z, c.ans->Float("GetOffsetFromCharInWorldCoords", -1000.0f, 1000.0f));
        return;
    }
    sim::Vec3 w = c.world.OffsetFromChar(c.CharAt(ch), ox, oy, oz);
    c.OutF32(x, w.x);
    c.OutF32(y, w.y);
    c.OutF32(z, w.z);
}

KORVA_NATIVE bool KORVA_CALL GetGroundZFor3DCoord(float x, float y, float z, float* ground_z) {
    NativeCall c("GetGroundZFor3DCoord");
    c.F32(x);
    c.F32(y);
    c.F32(z);
    if (c.ans) {
        bool found = c.ans->Bool("GetGroundZFor3DCoord", true);
        // The result is recorded before the cell, as in the world's branch below, so the trace has
        // the same order either way. Here the cell gets a new value even when found is false.
        c.Ret(found);
        c.OutF32(ground_z, c.ans->Float("GetGroundZFor3DCoord", -100.0f, 100.0f));
        return found;
    }
    // The ground is found looking down from the point; from below the
    // ground there is none, and the cell is left as it was.
    float ground = c.world.GroundZ(x, y);
    // A point exactly on the ground counts: with ground at 10, a z of 10 finds it and a z of 9.5
    // does not.
    bool found = z >= ground;
    c.Ret(found);
    // When nothing is found, the cell's own value is passed back to OutF32, so the call has a
    // value to give and the cell does not change. The null test keeps a missing cell from being
    // read; 0 stands in for its value.
    c.OutF32(ground_z, found ? ground : (ground_z ? *ground_z : 0.0f));
    return found;
}

KORVA_NATIVE void KORVA_CALL AddExplosion(float x, float y, float z, int32_t kind, float radius,
                                          int32_t sound, int32_t invisible, float camera_shake) {
    NativeCall c("AddExplosion");
    c.F32(x);
    c.F32(y);
    c.F32(z);
    c.I32(kind);
    c.F32(radius);
    c.I32(sound);
    c.I32(invisible);
    c.F32(camera_shake);
    if (c.ans) {
        return;
    }
    // The blast is only added to the log, with its time and all its arguments. No character or car
    // is changed here.
    c.world.Log(
        c.world.blasts, c.world.made.blasts,
        sim::Blast{c.now_ms, sim::Vec3{x, y, z}, kind, radius, sound, invisible, camera_shake});
}

KORVA_NATIVE void KORVA_CALL AddBlipForChar(Char ch, Blip* pblip) {
    NativeCall c("AddBlipForChar");
    c.U32(ch);
    if (c.ans) {
        c.OutU32(pblip, c.ans->Handle("AddBlipForChar"));
        return;
    }
    sim::Character& p = c.CharAt(ch);
    // Both limits are checked before NewBlip, so a refused call leaves the character's blip field
    // and the caller's cell as they were.
    if (c.world.blips.size() >= sim::kMaxThings) {
        c.host.Fault("AddBlipForChar: the world already holds too many blips");
        return;
    }
    if (!c.world.HandlesLeft(sim::Thing::Blip)) {
        c.host.Fault("AddBlipForChar: every blip handle has been given out");
        return;
    }
    // The link runs both ways: the blip is made with the character's handle, and the character
    // keeps the blip's. A second blip for the same character replaces only the character's side;
    // the first blip goes on existing until it is removed.
    sim::BlipState& b = c.world.NewBlip(p.handle);
    p.blip = b.handle;
    c.OutU32(pblip, b.handle);
}

KORVA_NATIVE void KORVA_CALL RemoveBlip(Blip blip) {
    NativeCall c("RemoveBlip");
    c.U32(blip);
    if (c.ans) {
        return;
    }
    // Only the blip's exists flag is cleared. The character it was made for keeps the handle in
    // its blip field, so that field alone does not prove that a blip is still there.
    c.BlipAt(blip).exists = false;
}

KORVA_NATIVE void KORVA_CALL SetBlipAsFriendly(Blip blip, int32_t on) {
    NativeCall c("SetBlipAsFriendly");
    c.U32(blip);
    c.I32(on);
    if (c.ans == nullptr) {
        c.BlipAt(blip).friendly = on != 0;
    }
}

KORVA_NATIVE void KORVA_CALL ChangeBlipColour(Blip blip, int32_t colour) {
    NativeCall c("ChangeBlipColour");
    c.U32(blip);
    c.I32(colour);
    if (c.ans == nullptr) {
        c.BlipAt(blip).colour = colour;
    }
}

KORVA_NATIVE void KORVA_CALL ChangeBlipScale(Blip blip, float scale) {
    NativeCall c("ChangeBlipScale");
    c.U32(blip);
    c.F32(scale);
    if (c.ans == nullptr) {
        c.BlipAt(blip).scale = scale;
    }
}

KORVA_NATIVE bool KORVA_CALL DoesGroupExist(Group group) {
    NativeCall c("DoesGroupExist");
    c.U32(group);
    if (c.ans) {
        return c.Ret(c.ans->Bool("DoesGroupExist", true));
    }
    // Any value may be asked about; only groups the world holds exist.
    const sim::GroupState* g = c.world.FindGroup(group);
    // An unknown handle and a group whose exists flag is off get the same answer, false.
    return c.Ret(g != nullptr && g->exists);
}

KORVA_NATIVE void KORVA_CALL CreateGroup(int32_t kind, Group* pgroup, int32_t script_owned) {
    NativeCall c("CreateGroup");
    c.I32(kind);
    c.I32(script_owned);
    if (c.ans) {
        c.OutU32(pgroup, c.ans->Handle("CreateGroup"));
        return;
    }
    if (c.world.groups.size() >= sim::kMaxThings) {
        c.host.Fault("CreateGroup: the world already holds too many groups");
        return;
    }
    // A group created by the player's script is led by the player, and so
    // becomes the player's group.
    sim::GroupState& g = c.world.NewGroup();
    // The newest group takes the place of any earlier one, so GetPlayerGroup answers with this
    // handle from now on. The older group is not changed here.
    c.world.player.group = g.handle;
    c.OutU32(pgroup, g.handle);
}

namespace {
// Membership is kept in two places, the group's member list and the character's group field, and
// both are cleared here. The list must come first, because the field is what finds the old group.
// A character whose group is not found just has its field set to 0.
void LeaveGroup(sim::World& w, sim::Character& p) {
    if (sim::GroupState* old = w.FindGroup(p.group)) {
        std::erase(old->members, p.handle);
    }
    p.group = 0;
}
} // namespace

KORVA_NATIVE void KORVA_CALL SetGroupMember(Group group, Char ch) {
    NativeCall c("SetGroupMember");
    c.U32(group);
    c.U32(ch);
    if (c.ans) {
        return;
    }
    sim::GroupState& g = c.GroupAt(group);
    sim::Character& p = c.CharAt(ch);
    // Returning when the character is already in this group keeps its handle from being listed
    // twice. A group or character that is gone changes nothing either.
    if (!g.exists || !p.exists || p.group == g.handle) {
        return;
    }
    // Leaving the old group first keeps the character in one list at a time. Moving from group 4
    // to group 7 erases it from the members of 4, sets its group to 0, then adds it to 7 and
    // stores 7.
    LeaveGroup(c.world, p);
    g.members.push_back(p.handle);
    p.group = g.handle;
}

KORVA_NATIVE void KORVA_CALL RemoveCharFromGroup(Char ch) {
    NativeCall c("RemoveCharFromGroup");
    c.U32(ch);
    if (c.ans) {
        return;
    }
    LeaveGroup(c.world, c.CharAt(ch));
}

KORVA_NATIVE void KORVA_CALL SetGroupSeparationRange(Group group, float range) {
    NativeCall c("SetGroupSeparationRange");
    c.U32(group);
    c.F32(range);
    if (c.ans == nullptr) {
        c.GroupAt(group).separation_range = range;
    }
}
