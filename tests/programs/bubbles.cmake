forms_test(bubbles_test SOURCES bubbles_test.cpp LIBS bubbles_form)
