// Keeps a subsystem library linkable while its folder holds headers only.
