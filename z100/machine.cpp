// Stand-in: the emulated machine lands with its own issue.
