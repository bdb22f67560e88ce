// Compiles the shared precompiled wx header once.
