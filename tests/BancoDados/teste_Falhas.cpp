// Failures.
