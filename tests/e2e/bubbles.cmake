forms_e2e_test(bubbles bubbles.sh $<TARGET_FILE:bubbles>)
