// AsyncifyControls.js - names for the link of the script switch's Asyncify
// controls (ScriptSchedulerWasm.cpp).
//
// The switch imports start_unwind, stop_unwind, start_rewind and
// stop_rewind from the "asyncify" module, and the Asyncify pass, which runs
// after the link, replaces those imports with direct calls of its own
// functions. The link checks every import against the JavaScript libraries
// before the pass has run, so the four names are defined here; none of them
// is ever called.
mergeInto(LibraryManager.library, {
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
