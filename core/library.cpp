// Translation unit of the shared library itself; the exports come from
// zav_core, linked in whole.
