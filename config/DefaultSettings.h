#pragma once

// Completes the configuration file: every key that is missing or empty gets its default.
// The vault key is generated (a fresh random UUID without braces and hyphens) only when empty.
void DefaultSettings();
