forms_test(butterfly_test SOURCES butterfly_test.cpp LIBS butterfly_form)
