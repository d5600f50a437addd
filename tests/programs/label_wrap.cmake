forms_test(label_wrap_test SOURCES label_wrap_test.cpp LIBS label_wrap_form)
