ÛG0 X1 (long
