// Holds the precompiled header every test executable reuses.
