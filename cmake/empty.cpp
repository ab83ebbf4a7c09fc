// An empty translation unit for folders whose code has not been written yet.
