// main.cpp: the program entry.
int main() { return 2; }
