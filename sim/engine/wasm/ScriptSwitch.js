// ScriptSwitch.js - the JavaScript half of the script switch
// (ScriptSchedulerWasm.cpp).
//
//   korva_script_run      calls the script's entry (to start it, or under a
//                         rewind to resume it) and says whether the script
//                         was abandoned on the way
//   korva_script_abandon  leaves the script for good from wherever it is,
//                         by a throw that only korva_script_run catches
//   start_unwind ...      names for the link of Asyncify's controls
//
// Abandoning throws past the script's frames, which WebAssembly drops
// without running anything more of them, as the native build drops the
// script's stack. The entry is called straight from the table: no C++
// exception machinery, nothing on the way but this one call.
//
// The switch imports start_unwind, stop_unwind, start_rewind and
// stop_rewind from the "asyncify" module, and the Asyncify pass, which runs
// after the link, replaces those imports with direct calls of its own
// functions. The link checks every import against the JavaScript libraries
// before the pass has run, so the four names are defined here; none of them
// is ever called.
mergeInto(LibraryManager.library, {
  $korvaScriptAbandoned: {},
  // The entry's function, looked up in the table once.
  $korvaScriptEntry: { index: 0, fn: null },

  korva_script_run__deps: ["$korvaScriptAbandoned", "$korvaScriptEntry"],
  korva_script_run: function (entry) {
    if (korvaScriptEntry.fn === null || korvaScriptEntry.index !== entry) {
      korvaScriptEntry.index = entry;
      korvaScriptEntry.fn = wasmTable.get(entry);
    }
    try {
      korvaScriptEntry.fn();
    } catch (e) {
      if (e !== korvaScriptAbandoned) {
        throw e;
      }
      return 1;
    }
    return 0;
  },

  korva_script_abandon__deps: ["$korvaScriptAbandoned"],
  korva_script_abandon: function () {
    throw korvaScriptAbandoned;
  },

  start_unwind: function () {
    abort("the Asyncify pass did not replace asyncify.start_unwind");
  },
  stop_unwind: function () {
    abort("the Asyncify pass did not replace asyncify.stop_unwind");
  },
  start_rewind: function () {
    abort("the Asyncify pass did not replace asyncify.start_rewind");
  },
  stop_rewind: function () {
    abort("the Asyncify pass did not replace asyncify.stop_rewind");
  },
});
