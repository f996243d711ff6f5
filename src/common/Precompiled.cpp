// Carries the precompiled header that every library reuses (and, built
// without optimisation, every test program).
