"""The test harness: the programs under test, an X server, the window program's runs and what they log."""
